// The page bridge's decoding of what a page sends: any text is decoded or refused, never a crash,
// and what is decoded has the shape the shell relies on. The same text is also read as the
// ticketed envelope that engines without replies carry (WebView2), whose answers must be JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "shell/bridge_envelope.hpp"
#include "shell/bridge_message.hpp"

namespace {

void decode(std::string_view text) {
    const auto decoded = sorvik::shell::decode_bridge_message(text);
    if (!decoded) {
        if (decoded.error().empty()) std::abort();
        return;
    }
    if (const auto* event = std::get_if<sorvik::shell::BridgeEvent>(&*decoded)) {
        // The payload is handed on as JSON text: it must parse.
        if (nlohmann::json::parse(event->payload, nullptr, false).is_discarded()) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    decode(text);
    if (const auto opened = sorvik::shell::open_envelope(text)) {
        if (opened->ticket == 0 || opened->message.size() >= text.size()) std::abort();
        decode(opened->message);
        // Whatever the page sent, the answer to its ticket is JSON the relay can read, with the
        // ticket in it.
        const auto answer = nlohmann::json::parse(
            sorvik::shell::ticketed_answer(opened->ticket, std::string(opened->message)), nullptr,
            false);
        if (answer.is_discarded() || answer.value("ticket", std::uint64_t{0}) != opened->ticket)
            std::abort();
    }
    return 0;
}
