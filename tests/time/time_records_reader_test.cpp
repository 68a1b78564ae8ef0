// The reading rules of the learning-time record, one table: what is accepted and what each refusal
// says, including where the reader stopped.
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "time/time_records.hpp"

namespace sorvik {
namespace {

// The top of the unsigned 64-bit range. LargestNumbers puts it in every numeric member, which a
// signed integer or a double could not hold exactly, and OneBeyondRange writes the next integer,
// ending in 616, which has to be refused.
constexpr std::uint64_t kMax = 18446744073709551615ull;

// One row of the table. Whether record is set decides what the row expects, so a row fills either
// record or error; accepts() and refuses() build the two kinds and leave the other member empty.
struct ReadCase {
    // Becomes the last part of the test's name, so GoogleTest needs it to be unique in the table
    // and made of letters, digits or underscores, with no spaces or punctuation.
    std::string name;
    // May contain zero bytes. Rows that need them pass an explicit length to std::string, since
    // construction from a bare literal would stop at the first zero: in NulThenBrace the array
    // takes 11 bytes, the zero is byte 12 and the brace byte 13.
    std::string text;
    std::optional<LocalTimeData> record;  // expected when the text is accepted
    // Compared as a whole, position included, so a change of wording or of the place where the
    // reader stops fails the row.
    std::string error;                    // expected otherwise
};

// Takes its arguments by value and moves them on, so rows can share kEmpty and kTwoSessions: each
// row gets a copy and the constants stay whole.
ReadCase accepts(std::string name, std::string text, LocalTimeData record) {
    return {std::move(name), std::move(text), std::move(record), {}};
}

// The empty record is what marks the row as a refusal for the test body.
ReadCase refuses(std::string name, std::string text, std::string error) {
    return {std::move(name), std::move(text), std::nullopt, std::move(error)};
}

const LocalTimeData kEmpty{"d", {}, 0, 0};
// Every number differs from the others, so a reader that mixed up two members or two sessions
// could not produce this record by chance. The second session has no end time, which the rows
// write once as null and once by leaving the key out; both must give nullopt.
const LocalTimeData kTwoSessions{"dev", {{1, 2, 3}, {4, std::nullopt, 5}}, 6, 7};

// {"device_id":"d","sessions":[],"last_sync":<v>,"total_unsync_time":0} puts <v> at column 44.
std::string with_last_sync(const std::string& value) {
    // The value is pasted in as raw JSON, so a string needs its own quotes. The text before it is
    // 43 bytes long; 12.5 therefore fills columns 44 to 47 and is refused at 47, its last
    // character, while an object is refused at 44, its opening brace.
    return R"({"device_id":"d","sessions":[],"last_sync":)" + value + R"(,"total_unsync_time":0})";
}

// Builds the table anew on each call. It is used twice: as the parameters of ReadingRules, and as
// a source of values for the comparison with the reader of parsed JSON, so a row added here is run
// through both tests if its text parses.
std::vector<ReadCase> read_cases() {
    // Columns count from 1 on the current line and name the last character read. A missing member
    // is reported at the closing brace, a repeated one at the end of its second key, and a wrong
    // array length at the closing bracket, after all elements were counted. Right after a line
    // feed the column is 0, as in RawLineFeedInString. Numbers are judged by how they are written:
    // 5.0 and 1e3 count as floating point although they are whole, and -0 counts as negative.
    return {
        // Accepted shapes.
        accepts(
            "ObjectInMemberOrder",
            R"({"device_id":"dev","sessions":[{"start_time":1,"end_time":2,"duration":3},)"
            R"({"start_time":4,"end_time":null,"duration":5}],"last_sync":6,"total_unsync_time":7})",
            kTwoSessions),
        accepts("KeysInAnyOrderAndEndTimeLeftOut",
                R"({"total_unsync_time":7,"last_sync":6,"sessions":[{"duration":3,"end_time":2,)"
                R"("start_time":1},{"duration":5,"start_time":4}],"device_id":"dev"})",
                kTwoSessions),
        accepts("ArrayForms", R"(["dev",[[1,2,3],[4,null,5]],6,7])", kTwoSessions),
        accepts("SessionArrayInsideObject",
                R"({"device_id":"dev","sessions":[[1,2,3],{"start_time":4,"duration":5}],)"
                R"("last_sync":6,"total_unsync_time":7})",
                kTwoSessions),
        accepts("UnknownKeysSkippedWithNestedValues",
                R"({"x":{"device_id":[{"a":[1,{}]}],"device_id":2},"device_id":"d","sessions":[)"
                R"({"start_time":1,"zz":[[{"duration":"no"}]],"duration":2,"zz":null}],)"
                R"("last_sync":0,"total_unsync_time":0,"x":[true,"s",-1.5e3]})",
                LocalTimeData{"d", {{1, std::nullopt, 2}}, 0, 0}),
        accepts("LargestNumbers",
                R"({"device_id":"d","sessions":[{"start_time":18446744073709551615,)"
                R"("end_time":18446744073709551615,"duration":18446744073709551615}],)"
                R"("last_sync":18446744073709551615,"total_unsync_time":18446744073709551615})",
                LocalTimeData{"d", {{kMax, kMax, kMax}}, kMax, kMax}),
        accepts("WhitespaceAroundTheValue",
                " \r\n\t{ \"device_id\" : \"d\" , \"sessions\" : [ ] , \"last_sync\" : 0 ,"
                " \"total_unsync_time\" : 0 } \n\t ",
                kEmpty),
        accepts("EscapedKeyAndUnicodeText",
                R"({"device\u005fid":"\u00e9\ud83d\ude00\"","sessions":[],"last_sync":0,)"
                R"("total_unsync_time":0})",
                LocalTimeData{"\xC3\xA9\xF0\x9F\x98\x80\"", {}, 0, 0}),

        // Text that ends too early.
        refuses("EmptyText", "", "EOF while parsing a value at line 1 column 0"),
        refuses("OnlyWhitespace", " \n  ", "EOF while parsing a value at line 2 column 2"),
        refuses("EndsAfterColon", R"({"device_id":)",
                "EOF while parsing a value at line 1 column 13"),
        refuses("EndsAfterMember", R"({"device_id":"d")",
                "EOF while parsing an object at line 1 column 16"),
        refuses("EndsInsideString", R"({"device_id":"d)",
                "EOF while parsing a string at line 1 column 15"),
        refuses("EndsInsideList", R"({"device_id":"d","sessions":[)",
                "EOF while parsing a list at line 1 column 29"),

        // Missing and repeated members.
        refuses("EmptyObject", "{}", "missing field `device_id` at line 1 column 2"),
        refuses("MissingTotal", R"({"device_id":"d","sessions":[],"last_sync":0})",
                "missing field `total_unsync_time` at line 1 column 45"),
        refuses("SessionMissingStart",
                R"({"device_id":"d","sessions":[{"end_time":1,"duration":2}],"last_sync":0,)"
                R"("total_unsync_time":0})",
                "missing field `start_time` at line 1 column 56"),
        refuses(
            "SessionMissingDuration",
            R"({"device_id":"d","sessions":[{"start_time":1}],"last_sync":0,"total_unsync_time":0})",
            "missing field `duration` at line 1 column 45"),
        refuses(
            "DuplicateTopLevelKey",
            R"({"device_id":"a","device_id":"b","sessions":[],"last_sync":0,"total_unsync_time":0})",
            "duplicate field `device_id` at line 1 column 28"),
        refuses("DuplicateEndTimeEvenWhenNull",
                R"({"device_id":"d","sessions":[{"start_time":1,"end_time":null,"end_time":2,)"
                R"("duration":3}],"last_sync":0,"total_unsync_time":0})",
                "duplicate field `end_time` at line 1 column 71"),

        // Array form lengths.
        refuses("RecordArrayTooShort", R"(["d",[],0])",
                "invalid length 3, expected 4 elements at line 1 column 10"),
        refuses("RecordArrayTooLong", R"(["d",[],0,0,0])",
                "invalid length 5, expected 4 elements at line 1 column 14"),
        refuses("SessionArrayTooShort", R"(["d",[[1,2]],0,0])",
                "invalid length 2, expected 3 elements at line 1 column 11"),
        refuses("SessionArrayTooLong", R"(["d",[[1,2,3,4]],0,0])",
                "invalid length 4, expected 3 elements at line 1 column 15"),

        // Numbers: exact unsigned 64-bit integers only.
        refuses("Negative", with_last_sync("-1"),
                "invalid value: integer `-1`, expected u64 at line 1 column 45"),
        refuses("NegativeZero", with_last_sync("-0"),
                "invalid value: integer `-0`, expected u64 at line 1 column 45"),
        refuses("Fraction", with_last_sync("12.5"),
                "invalid type: floating point `12.5`, expected u64 at line 1 column 47"),
        refuses("WholeFraction", with_last_sync("5.0"),
                "invalid type: floating point `5.0`, expected u64 at line 1 column 46"),
        refuses("Exponent", with_last_sync("1e3"),
                "invalid type: floating point `1e3`, expected u64 at line 1 column 46"),
        refuses("OneBeyondRange", with_last_sync("18446744073709551616"),
                "invalid value: integer `18446744073709551616`, expected u64 at line 1 column 63"),
        refuses("NumberAsString", with_last_sync("\"5\""),
                "invalid type: string \"5\", expected u64 at line 1 column 46"),
        refuses("Boolean", with_last_sync("true"),
                "invalid type: boolean `true`, expected u64 at line 1 column 47"),
        refuses("NullDuration",
                R"({"device_id":"d","sessions":[{"start_time":1,"duration":null}],"last_sync":0,)"
                R"("total_unsync_time":0})",
                "invalid type: null, expected u64 at line 1 column 60"),
        refuses("ObjectForNumber", with_last_sync("{}"),
                "invalid type: map, expected u64 at line 1 column 44"),
        refuses("NegativeEndTime", R"(["d",[[1,-2,3]],0,0])",
                "invalid value: integer `-2`, expected u64 at line 1 column 11"),

        // Other members of the wrong type.
        refuses("DeviceIdNumber",
                R"({"device_id":5,"sessions":[],"last_sync":0,"total_unsync_time":0})",
                "invalid type: integer `5`, expected a string at line 1 column 14"),
        refuses("DeviceIdNull",
                R"({"device_id":null,"sessions":[],"last_sync":0,"total_unsync_time":0})",
                "invalid type: null, expected a string at line 1 column 17"),
        refuses("SessionsObject",
                R"({"device_id":"d","sessions":{},"last_sync":0,"total_unsync_time":0})",
                "invalid type: map, expected a sequence at line 1 column 29"),
        refuses("SessionNumber",
                R"({"device_id":"d","sessions":[5],"last_sync":0,"total_unsync_time":0})",
                "invalid type: integer `5`, expected struct TimeSession at line 1 column 30"),
        refuses("TopLevelNumber", "5",
                "invalid type: integer `5`, expected struct LocalTimeData at line 1 column 1"),
        refuses("TopLevelNull", "null",
                "invalid type: null, expected struct LocalTimeData at line 1 column 4"),

        // What may follow the value, and broken syntax.
        refuses("TrailingLetter",
                R"({"device_id":"d","sessions":[],"last_sync":0,"total_unsync_time":0}x)",
                "trailing characters at line 1 column 68"),
        refuses("SecondValue",
                R"({"device_id":"d","sessions":[],"last_sync":0,"total_unsync_time":0}  {})",
                "trailing characters at line 1 column 70"),
        refuses(
            "TrailingOnNextLine",
            "{\"device_id\":\"d\",\"sessions\":[],\"last_sync\":0,\"total_unsync_time\":0}\n  x",
            "trailing characters at line 2 column 3"),
        refuses("NulThenBrace", std::string("[\"\",[],0,0]\0}", 13),
                "trailing characters at line 1 column 12"),
        refuses("ZeroBytesAtTheEnd",
                std::string("{\"device_id\":\"d\",\"sessions\":[],\"last_sync\":0,"
                            "\"total_unsync_time\":0}\0\0\0", 70),
                "trailing characters at line 1 column 68"),
        refuses("NulOnTheNextLine", std::string("[\"\",[],0,0] \n \0", 15),
                "trailing characters at line 2 column 2"),
        refuses("ByteOrderMark",
                "\xEF\xBB\xBF{\"device_id\":\"d\",\"sessions\":[],\"last_sync\":0,\"total_unsync_"
                "time\":0}",
                "expected value at line 1 column 1"),
        refuses("TrailingComma",
                R"({"device_id":"d","sessions":[],"last_sync":0,"total_unsync_time":0,})",
                "trailing comma at line 1 column 68"),
        refuses("MissingColon", R"({"device_id" "d"})", "expected `:` at line 1 column 16"),
        refuses("SingleQuotedKey", R"({'device_id':"d"})",
                "key must be a string at line 1 column 2"),
        refuses("MissingComma", R"({"device_id":"d" "x"})",
                "expected `,` or `}` at line 1 column 20"),
        refuses("HugeNumberUnderUnknownKey",
                R"({"device_id":"d","x":1e400,"sessions":[],"last_sync":0,"total_unsync_time":0})",
                "number out of range at line 1 column 26"),
        refuses("RawLineFeedInString", "{\"device_id\":\"a\nb\"}",
                "invalid string: control character U+000A (LF) must be escaped to \\u000A or \\n"
                " at line 2 column 0"),
    };
}

// Holds no state of its own; it only ties the test body to the row type, and GoogleTest runs the
// body once for each row.
class ReadingRules : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadingRules, AcceptsOrRefusesWithTheReadersWords) {
    const ReadCase& c = GetParam();
    const auto result = parse_local_time_data(c.text);
    // The presence of the expected record, not the text of the error, chooses the branch.
    if (c.record) {
        // ASSERT rather than EXPECT: it leaves the test on a refusal, so the next line does not
        // dereference a result that holds no record. The reader's message is printed to show why
        // it refused.
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(*result, *c.record);
    } else {
        // Stops here if the text was accepted, as there would be no error to compare.
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.error);
    }
}

// Names each test after its row instead of its index, so a failure reads as Table/ReadingRules
// followed by the test and, say, Fraction, and a single row can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Table, ReadingRules, ::testing::ValuesIn(read_cases()),
                         [](const auto& info) { return info.param.name; });

// Turns either kind of result into one string, so that two results can be compared in a single
// check, whether both hold a record, both hold an error, or they disagree. kTwoSessions becomes
// "dev 6 7 [1 2 3] [4 - 5]".
std::string outcome(const Result<LocalTimeData>& result) {
    // The prefix keeps a refusal apart from a record. Returning here also guards the dereference
    // below.
    if (!result) return "error: " + result.error();
    const LocalTimeData& r = *result;
    std::string text = r.device_id + " " + std::to_string(r.last_sync) + " " +
                       std::to_string(r.total_unsync_time);
    for (const TimeSession& s : r.sessions) {
        // A missing end time is written as a dash, so it cannot be taken for an end time of 0.
        text += " [" + std::to_string(s.start_time) + " " +
                (s.end_time ? std::to_string(*s.end_time) : "-") + " " +
                std::to_string(s.duration) + "]";
    }
    return text;
}

// A value already parsed is read as its compact text would be: the same record, or the same
// error at the same place. Every text of the table that parses, and values only a program builds.
TEST(ReadingAParsedValue, GivesWhatTheTextReaderGivesForItsCompactText) {
    using nlohmann::json;
    // Collects parsed values from the table first and then values put together in code, whose
    // number types or contents the parser would not have produced in that form.
    std::vector<json> values;
    for (const ReadCase& c : read_cases()) {
        // The last argument turns exceptions off, so broken syntax comes back as a discarded value
        // and is left out. What parses may differ from the row's text: a repeated key keeps one
        // value, keys get sorted, a leading byte order mark is skipped, and 18446744073709551616
        // turns into a double. The row's own expected error is therefore not used in this test.
        json value = json::parse(c.text, nullptr, false);
        if (!value.is_discarded()) values.push_back(std::move(value));
    }
    // The smallest session the reader accepts, as end_time may be left out.
    const json session = {{"start_time", 1}, {"duration", 2}};
    // Starts from a record that would be accepted and changes one member, so the outcome depends
    // on that member alone.
    const auto record_with = [&](const char* key, json value) {
        json record = {{"device_id", "d"}, {"sessions", {session}}, {"last_sync", 0},
                       {"total_unsync_time", 0}};
        // Replaces the member if the key is there and adds it if not, which is how an unknown key
        // gets in.
        record[key] = std::move(value);
        return record;
    };
    // The parser stores a plain 5 as unsigned, while an int given in code is stored as signed.
    // Checking the stored type alone would wrongly refuse this value.
    values.push_back(record_with("last_sync", 5));  // a signed integer that is not negative
    // The keys are written in sorted order, so last_sync comes right after device_id and -7 fills
    // columns 30 and 31 of the compact text. The reader of the parsed value has to arrive at that
    // position without having the text.
    values.push_back(record_with("last_sync", -7));
    // Stored as a double and written as 1000.0, so the message has to quote that spelling and
    // count its six characters, not those of 1e3.
    values.push_back(record_with("last_sync", 1e3));
    // JSON has no NaN and the library writes null for it, so the refusal has to speak of null.
    values.push_back(record_with("last_sync", std::numeric_limits<double>::quiet_NaN()));
    // Escapes make the written string longer than the stored one: the tab and the quote take two
    // characters each and the control character six. A column counted from the stored bytes would
    // come out too small.
    values.push_back(record_with("last_sync", "tab\tquote\"nul\u0001\u00e9"));
    // The line feed is written as an escape, so the text stays on one line and the string is
    // accepted.
    values.push_back(record_with("device_id", "line\nfeed"));
    values.push_back(record_with("device_id", json::array()));
    // An unknown member with nested values, to be skipped. Its key sorts before device_id and
    // contains a quote, so it shifts the positions of all that follows by its escaped length.
    values.push_back(record_with("a\"key", {{"x", {1, 2.5, nullptr, true}}}));
    // The first session is complete and the second lacks start_time, so the position of the error
    // depends on the length of the session before it.
    values.push_back(record_with("sessions", {session, {{"duration", 2}}}));
    // The array form with a session of four elements. Its text equals that of the
    // SessionArrayTooLong row, but its numbers are stored as signed integers.
    values.push_back(json::array({"d", {{1, 2, 3, 4}}, 0, 0}));

    for (const json& value : values) {
        // Without arguments dump writes no spaces or line breaks, and this is the text that
        // positions are counted in.
        const std::string text = value.dump();
        // Neither side is checked against a fixed answer here. The table pins down the text
        // reader, and this check ties the other reader to it.
        EXPECT_EQ(outcome(read_local_time_data(value)), outcome(parse_local_time_data(text)))
            << text;
    }
}

}  // namespace
}  // namespace sorvik
