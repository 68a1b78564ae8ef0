// The messages of the page bridge, decoded apart from any webview. The page's side
// (`window.sorvik`) sends each call or event as JSON text: {"kind":"invoke","id":N,
// "command":"name","args":...} or {"kind":"emit","id":0,"event":"name","payload":...}. The text
// comes from a page, so anything else must become an error answer here, never an exception in the
// webview's callback: a shell only moves text to this function and answers with its result.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "result.hpp"

namespace sorvik::shell {

struct BridgeCall {
    std::string command;
    nlohmann::json args;  // any JSON value; {} when the message has none
};

struct BridgeEvent {
    std::string event;
    std::string payload;  // JSON text; "null" when the message has none
};

using BridgeMessage = std::variant<BridgeCall, BridgeEvent>;

// What a message that is not one of the two shapes above is answered with.
inline constexpr std::string_view kMalformedPageCall = "malformed page call";

// The deepest nesting of arrays and objects a message may have, the message object itself being
// the first level. What the dashboard sends is a few levels deep. JSON libraries serialise, copy
// and compare values by recursion, one stack frame per level, so a page that could nest without
// limit could end the program; the text is measured before anything is parsed.
inline constexpr std::size_t kMaxBridgeNesting = 64;

// A message nested deeper than kMaxBridgeNesting is refused as such. Every member is checked for
// its type: "kind" a string naming one of the two shapes, "id" a whole
// number from 0 to 2^53 - 1 (the page matches answers by it, and a JavaScript number holds no
// more), "command" and "event" strings; "args" and "payload" may be any JSON value. Members of
// other names are passed over. Depends on nothing but its argument, so it can be fuzzed.
Result<BridgeMessage> decode_bridge_message(std::string_view text);

}  // namespace sorvik::shell
