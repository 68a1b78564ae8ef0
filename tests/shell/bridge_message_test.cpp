// The page bridge's message decoding: what the page's side sends is decoded, and any other text
// a page can put in the bridge's event is an error answer, never an exception.
#include "shell/bridge_message.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sorvik::shell {
namespace {

using namespace std::string_literals;

// "call NAME ARGS", "event NAME PAYLOAD" or "error: TEXT".
std::string outcome(std::string_view text) {
    // Folds the decoded result into one line of text, so a row of the table can state a call, an
    // event or an error in the same way.
    const auto decoded = decode_bridge_message(text);
    if (!decoded) return "error: " + decoded.error();
    if (const auto* call = std::get_if<BridgeCall>(&*decoded))
        return "call " + call->command + " " + call->args.dump();
    // What is not a call has to be an event; std::get would throw for anything else, and the test
    // would fail.
    const auto& event = std::get<BridgeEvent>(*decoded);
    // The payload is already JSON text and is appended as it is, while a call's args are a JSON
    // value and need dump().
    return "event " + event.event + " " + event.payload;
}

// `text` is a std::string because some rows contain a NUL, which a plain C string could not carry.
struct Case {
    const char* name;
    std::string text;
    std::string outcome;
};

// Shared by all refusals except depth, so a row with this outcome does not tell which check
// refused it.
const std::string kMalformed = "error: malformed page call";
const std::string kTooDeep = "error: malformed page call: nested deeper than 64 levels";

// A call whose args are `levels` arrays deep, the message object being one level more.
std::string call_nested(std::size_t levels) {
    // With 63 levels the message reaches 64, the deepest one accepted; with 64 it reaches 65 and
    // is refused.
    return R"({"kind":"invoke","id":1,"command":"c","args":)" + std::string(levels, '[') +
           std::string(levels, ']') + "}";
}

// The time record with an extra member `levels` objects deep, as a page can send it.
std::string time_data_nested(std::size_t levels) {
    // Builds the nested value from the outside in: two levels give {"a":{"a":0}}.
    std::string deep;
    for (std::size_t i = 0; i < levels; ++i) deep += R"({"a":)";
    deep += '0';
    deep.append(levels, '}');
    // The member sits inside the message, args and timeData objects, so the whole text is three
    // levels deeper than `levels`. The three braces at the end close those objects.
    return R"({"kind":"invoke","id":7,"command":"save_local_time_data","args":{"timeData":)"
           R"({"device_id":"d","sessions":[],"last_sync":0,"total_unsync_time":0,"extra":)" +
           deep + "}}}";
}

// An exception from the decoder would fail the test, so each refusal has to come back as an error
// value. An id is a whole number from 0 to 2^53 - 1: 9007199254740991 passes and 9007199254740992
// does not. The longer ids check that numbers too large for 64 bits, or even for a double, are
// refused in the same way. A message may leave out args, which then become {}, or payload, which
// becomes null, but kind, id and the command or event name must be there with the right type.
TEST(BridgeMessage, DecodesWhatThePageSendsAndRefusesEverythingElse) {
    const std::vector<Case> cases = {
        // What window.sorvik sends.
        {"call", R"({"kind":"invoke","id":1,"command":"get_device_info","args":{"a":[1]}})",
         R"(call get_device_info {"a":[1]})"},
        {"call without args", R"({"kind":"invoke","id":2,"command":"c"})", "call c {}"},
        {"args of any type go on to the command", R"({"kind":"invoke","id":3,"command":"c","args":[5]})",
         "call c [5]"},
        {"event", R"({"kind":"emit","id":0,"event":"e","payload":{"x":"\u00e9"}})",
         "event e {\"x\":\"\xC3\xA9\"}"},
        {"event without payload", R"({"kind":"emit","id":0,"event":"e"})", "event e null"},
        {"other members passed over", R"({"kind":"emit","id":0,"event":"e","zz":[{}]})",
         "event e null"},
        {"largest id", R"({"kind":"invoke","id":9007199254740991,"command":"c"})", "call c {}"},

        // Not a JSON object.
        {"empty text", "", kMalformed},
        {"not JSON", "kind=invoke", kMalformed},
        {"cut short", R"({"kind":"invoke","id":1,"command":"c")", kMalformed},
        {"array", R"([{"kind":"invoke","id":1,"command":"c"}])", kMalformed},
        {"string", R"("{\"kind\":\"invoke\"}")", kMalformed},
        {"number", "5", kMalformed},
        {"null", "null", kMalformed},
        {"text after the object", R"({"kind":"emit","id":0,"event":"e"} x)", kMalformed},
        {"NUL after the object", R"({"kind":"emit","id":0,"event":"e"})"s + "\0}"s, kMalformed},
        {"NUL before the object", "\0"s + R"({"kind":"emit","id":0,"event":"e"})", kMalformed},

        // Each member missing or of the wrong type.
        {"kind missing", R"({"id":1,"command":"c"})", kMalformed},
        {"kind a number", R"({"id":1,"kind":5})", kMalformed},
        {"kind null", R"({"kind":null,"id":1,"command":"c"})", kMalformed},
        {"kind an array", R"({"kind":["invoke"],"id":1,"command":"c"})", kMalformed},
        {"kind an object", R"({"kind":{},"id":1,"command":"c"})", kMalformed},
        {"kind unknown", R"({"kind":"Invoke","id":1,"command":"c"})", kMalformed},
        {"id missing", R"({"kind":"invoke","command":"c"})", kMalformed},
        {"id a string", R"({"kind":"invoke","id":"1","command":"c"})", kMalformed},
        {"id negative", R"({"kind":"invoke","id":-1,"command":"c"})", kMalformed},
        {"id a fraction", R"({"kind":"invoke","id":1.5,"command":"c"})", kMalformed},
        {"id null", R"({"kind":"invoke","id":null,"command":"c"})", kMalformed},
        {"id past 2^53", R"({"kind":"invoke","id":9007199254740992,"command":"c"})", kMalformed},
        {"id past 64 bits", R"({"kind":"invoke","id":18446744073709551616,"command":"c"})",
         kMalformed},
        {"id past a double", R"({"kind":"invoke","id":1e400,"command":"c"})", kMalformed},
        {"id of a thousand digits", R"({"kind":"invoke","id":)" + std::string(1000, '9') +
                                        R"(,"command":"c"})",
         kMalformed},
        {"command missing", R"({"kind":"invoke","id":1,"args":{}})", kMalformed},
        {"command a number", R"({"kind":"invoke","id":1,"command":5})", kMalformed},
        {"command null", R"({"kind":"invoke","id":1,"command":null})", kMalformed},
        {"command an object", R"({"kind":"invoke","id":1,"command":{}})", kMalformed},
        {"event missing", R"({"kind":"emit","id":0,"payload":1})", kMalformed},
        {"event a number", R"({"kind":"emit","id":0,"event":1})", kMalformed},
        {"event an array", R"({"kind":"emit","id":0,"event":["e"]})", kMalformed},

        // Nesting: 64 levels at most, counted outside strings only.
        {"64 levels", call_nested(63), "call c " + std::string(63, '[') + std::string(63, ']')},
        {"65 levels", call_nested(64), kTooDeep},
        {"an extra member 120,000 levels deep", time_data_nested(120'000), kTooDeep},
        {"an event payload 120,000 levels deep",
         R"({"kind":"emit","id":0,"event":"e","payload":)" + std::string(120'000, '[') + "}",
         kTooDeep},
        {"brackets in strings", R"({"kind":"invoke","id":1,"command":"[{\"[{)" +
                                    std::string(100, '[') + R"("})",
         "call [{\"[{" + std::string(100, '[') + " {}"},

        // Text that is not UTF-8.
        {"byte FF in a string", "{\"kind\":\"invoke\",\"id\":1,\"command\":\"c\xFF\"}", kMalformed},
        {"overlong form", "{\"kind\":\"invoke\",\"id\":1,\"command\":\"\xC0\xAF\"}", kMalformed},
        {"surrogate bytes", "{\"kind\":\"invoke\",\"id\":1,\"command\":\"\xED\xA0\x80\"}",
         kMalformed},
        {"lone surrogate escape", R"({"kind":"invoke","id":1,"command":"\ud800"})", kMalformed},
        {"cut sequence in a key", "{\"kind\":\"emit\",\"id\":0,\"event\":\"e\",\"\xE2\x82\":1}",
         kMalformed},
        {"byte outside a string", "{\"kind\":\"emit\",\"id\":0,\"event\":\"e\"}\x80", kMalformed},
    };
    // EXPECT lets the remaining rows run after a failure, and the name tells which row it was.
    for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.outcome) << c.name;
}

}  // namespace
}  // namespace sorvik::shell
