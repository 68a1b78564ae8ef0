#include "shell/bridge_message.hpp"

#include <cstdint>
#include <exception>
#include <utility>

namespace sorvik::shell {
namespace {

using nlohmann::json;

// The largest id a JavaScript number holds exactly; the page's side counts up from 1.
constexpr std::uint64_t kMaxId = (std::uint64_t{1} << 53) - 1;

Error malformed() {
    return make_error(std::string(kMalformedPageCall));
}

// Only counts brackets outside strings: whether the text is JSON at all is the parser's to say.
bool nested_deeper_than(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;  // the escaped character, a quote included
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

const json* member(const json& object, std::string_view name) {
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

Result<BridgeMessage> decode(std::string_view text) {
    // JSON text never holds a raw NUL byte, and nlohmann's parser takes one for the end of the
    // text, which would let anything after it through unread.
    if (text.find('\0') != std::string_view::npos) return malformed();
    if (nested_deeper_than(text, kMaxBridgeNesting)) {
        return make_error(std::string(kMalformedPageCall) + ": nested deeper than " +
                          std::to_string(kMaxBridgeNesting) + " levels");
    }

    json message = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!message.is_object()) return malformed();  // a discarded (unparsable) value included

    const json* kind = member(message, "kind");
    const json* id = member(message, "id");
    if (kind == nullptr || !kind->is_string()) return malformed();
    if (id == nullptr || !id->is_number_unsigned() || id->get<std::uint64_t>() > kMaxId) {
        return malformed();
    }

    const std::string& shape = kind->get_ref<const std::string&>();
    if (shape == "invoke") {
        const json* command = member(message, "command");
        if (command == nullptr || !command->is_string()) return malformed();
        BridgeCall call{command->get<std::string>(), json::object()};
        if (const auto args = message.find("args"); args != message.end()) {
            call.args = std::move(*args);
        }
        return BridgeMessage(std::move(call));
    }
    if (shape == "emit") {
        const json* event = member(message, "event");
        if (event == nullptr || !event->is_string()) return malformed();
        const json* payload = member(message, "payload");
        return BridgeMessage(
            BridgeEvent{event->get<std::string>(), payload ? payload->dump() : "null"});
    }
    return malformed();
}

}  // namespace

Result<BridgeMessage> decode_bridge_message(std::string_view text) {
    // Parsing builds values of the page's size; running out of memory is answered, not thrown.
    try {
        return decode(text);
    } catch (const std::exception& e) {
        return make_error(std::string(kMalformedPageCall) + ": " + e.what());
    }
}

}  // namespace sorvik::shell
