// The relay's envelope on engines without replies: tickets in, tickets out.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/bridge_envelope.hpp"

namespace sorvik::shell {
namespace {

// A ticket is 1 to 15 digits without a leading zero, then one space; the rest is the message,
// unchanged, even if empty. Fifteen digits stay below 2^53, so a page's number type holds each
// ticket exactly.
TEST(BridgeEnvelope, OpensOnlyATicketAndOneSpace) {
    struct Case {
        std::string text;
        std::optional<std::uint64_t> ticket;
        std::string_view message;
    };
    // The last row gives its lengths, 5 and 3, because a NUL inside would otherwise end the text
    // early.
    const Case cases[] = {
        {"1 {\"kind\":\"invoke\"}", 1, "{\"kind\":\"invoke\"}"},
        {"42 ", 42, ""},
        {"7  two spaces", 7, " two spaces"},
        {"999999999999999 x", 999999999999999, "x"},
        {"1000000000000000 x", std::nullopt, ""},  // 16 digits
        {"0 x", std::nullopt, ""},
        {"01 x", std::nullopt, ""},
        {"-1 x", std::nullopt, ""},
        {"1x {}", std::nullopt, ""},
        {" 1 {}", std::nullopt, ""},
        {"{\"kind\":\"invoke\"}", std::nullopt, ""},
        {"12", std::nullopt, ""},
        {"", std::nullopt, ""},
        {std::string("3 a\0b", 5), 3, std::string_view("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto opened = open_envelope(c.text);
        ASSERT_EQ(opened.has_value(), c.ticket.has_value());
        if (!opened) continue;
        EXPECT_EQ(opened->ticket, *c.ticket);
        EXPECT_EQ(opened->message, c.message);
    }
}

// The value travels as a string holding JSON text, hence the escaped quotes. Parsing both sides
// keeps member order and spacing out of the comparison.
TEST(BridgeEnvelope, AnswersCarryTheTicketAndStayJsonWhateverTheText) {
    using nlohmann::json;
    EXPECT_EQ(json::parse(ticketed_answer(5, std::string(R"({"a":[1,2]})"))),
              json::parse(R"({"ticket":5,"value":"{\"a\":[1,2]}"})"));
    EXPECT_EQ(json::parse(ticketed_answer(6, make_error("command x not found"))),
              json::parse(R"({"ticket":6,"error":"command x not found"})"));
    // A command's error text with bytes that are not UTF-8 still reaches the page as an error.
    const json odd = json::parse(ticketed_answer(7, make_error("bad \xFF byte")));
    // The byte FF comes back as U+FFFD; nlohmann's dump throws on such bytes by default.
    EXPECT_EQ(odd.at("error"), "bad \xEF\xBF\xBD byte");
}

}  // namespace
}  // namespace sorvik::shell
