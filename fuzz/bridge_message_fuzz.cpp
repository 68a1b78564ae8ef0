// The page bridge's decoding of what a page sends: any text is decoded or refused, never a crash,
// and what is decoded has the shape the shell relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "shell/bridge_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto decoded = sorvik::shell::decode_bridge_message(text);
    if (!decoded) {
        if (decoded.error().empty()) std::abort();
        return 0;
    }
    if (const auto* event = std::get_if<sorvik::shell::BridgeEvent>(&*decoded)) {
        // The payload is handed on as JSON text: it must parse.
        if (nlohmann::json::parse(event->payload, nullptr, false).is_discarded()) std::abort();
    }
    return 0;
}
