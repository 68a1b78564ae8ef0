// The JSON the client writes: the store layout byte for byte and the compact form the page gets.
#include <string>

#include <gtest/gtest.h>

#include "time/time_records.hpp"

namespace sorvik {
namespace {

// One ended and one running session, so both forms of end_time are written. The total matches the
// sessions: 600 + 30 = 630.
const LocalTimeData kRecord{
    "dev-1", {{1700000000, 1700000600, 600}, {1700001000, std::nullopt, 30}}, 1699990000, 630};

TEST(StoreLayout, MatchesTheHandWrittenFileByteForByte) {
    // Two spaces of indent per level, members in declared order, and no line feed after the last
    // brace.
    const std::string expected =
        "{\n"
        "  \"device_id\": \"dev-1\",\n"
        "  \"sessions\": [\n"
        "    {\n"
        "      \"start_time\": 1700000000,\n"
        "      \"end_time\": 1700000600,\n"
        "      \"duration\": 600\n"
        "    },\n"
        "    {\n"
        "      \"start_time\": 1700001000,\n"
        "      \"end_time\": null,\n"
        "      \"duration\": 30\n"
        "    }\n"
        "  ],\n"
        "  \"last_sync\": 1699990000,\n"
        "  \"total_unsync_time\": 630\n"
        "}";
    const auto text = to_store_json(kRecord);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(*text, expected);
}

TEST(StoreLayout, EmptySessionsStayOnTheKeysLine) {
    const auto text = to_store_json(LocalTimeData{"d", {}, 5, 0});
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(*text,
              "{\n  \"device_id\": \"d\",\n  \"sessions\": [],\n  \"last_sync\": 5,\n"
              "  \"total_unsync_time\": 0\n}");
}

TEST(StoreLayout, EscapesOnlyWhatJsonRequires) {
    // Quote, backslash and control characters are escaped; slash, DEL and non-ASCII text are
    // written as they are.
    const LocalTimeData record{"q\"b\\n\nt\tc\x01/\x7F\xC3\xA9\xF0\x9F\x98\x80", {}, 0, 0};
    // The compact writer is enough here, as the check concerns strings and not layout.
    const auto text = to_compact_json(record);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(*text,
              "{\"device_id\":\"q\\\"b\\\\n\\nt\\tc\\u0001/\x7F\xC3\xA9\xF0\x9F\x98\x80\","
              "\"sessions\":[],\"last_sync\":0,\"total_unsync_time\":0}");
    // Reading the text back shows that the escapes lose nothing: the reader restores the same
    // bytes.
    const auto back = parse_local_time_data(*text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, record);
}

// Differs from the store layout only in white space; a running session still gets its end_time
// key, with null.
TEST(CompactForm, MembersInDeclaredOrderWithNullEndTime) {
    const auto text = to_compact_json(kRecord);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(*text,
              R"({"device_id":"dev-1","sessions":[{"start_time":1700000000,"end_time":1700000600,)"
              R"("duration":600},{"start_time":1700001000,"end_time":null,"duration":30}],)"
              R"("last_sync":1699990000,"total_unsync_time":630})");
}

TEST(Writers, RefuseTextThatIsNotUtf8WithTheWritersWords) {
    // The byte FF cannot occur in UTF-8, so no valid JSON string can hold this id.
    const LocalTimeData record{"ab\xFF", {}, 0, 0};
    // Both writers must return a failure instead of letting an exception out or replacing the
    // byte.
    for (const auto& written : {to_store_json(record), to_compact_json(record)}) {
        ASSERT_FALSE(written.ok());
        // Only a part of the message is checked, so the text around it may vary.
        EXPECT_NE(written.error().find("invalid UTF-8 byte"), std::string::npos) << written.error();
    }
}

}  // namespace
}  // namespace sorvik
