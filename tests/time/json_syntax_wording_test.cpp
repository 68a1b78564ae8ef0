// The reader's texts for JSON syntax faults rest on the library's wording of its own parse errors.
// Each case hands the library a text whose error one row of the wording table stands for, checks
// that the library still words it with the row's piece, and pins what the page then reads. A
// release of the library that words a fault otherwise fails here, on the row that no longer holds.
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "time/json_syntax_wording.hpp"
#include "time/time_records.hpp"

namespace sorvik {
namespace {

using json_wording::kSyntaxWordings;
using json_wording::Match;
using json_wording::Reached;
using json_wording::SyntaxWording;

// The table's row for a place, a kind of match and the library's piece (or error id).
const SyntaxWording* row(Reached reached, Match match, std::string_view piece = {}, int id = 0) {
    // All four fields must match, so the overflow row is found only with an empty piece and id
    // 406. What comes back is the address of the table's own element, not of a copy, which lets
    // the coverage test at the end compare rows by identity.
    for (const SyntaxWording& r : kSyntaxWordings) {
        if (r.reached == reached && r.match == match && r.piece == piece && r.id == id) return &r;
    }
    // A null does not fail here, because the cases are built while tests are still being
    // registered; the pin test reports it later under the case's name.
    return nullptr;
}

// `reader_says` is the whole message with its position, so a case pins the column as well as the
// words.
struct PinCase {
    std::string name;
    const SyntaxWording* row;
    std::string text;
    std::string reader_says;
};

// Named by its name alone, in test output and in the test's name for CTest.
void PrintTo(const PinCase& c, std::ostream* out) {
    *out << c.name;
}

// Columns count bytes from 1. In `["d",[],1e400,0]` the number fills columns 9 to 13 and the error
// stands at its last digit, 13; in `["d",[]}` the wrong closer is byte 8. For a text that ends too
// soon the column is its length, as with the 3 bytes of `["d`. Whoever edits a text has to count
// its column again.
std::vector<PinCase> pin_cases() {
    const auto inside = [](Match match, std::string_view piece = {}, int id = 0) {
        return row(Reached::Inside, match, piece, id);
    };
    // Finds only rows with id 0. One piece can have a row in both places: `invalid string` is
    // looked up here for a text cut off within a string, and through `inside` for a bad byte or
    // escape.
    const auto at_end = [](Match match, std::string_view piece = {}) {
        return row(Reached::EndOfText, match, piece);
    };
    // Several cases may share one row, as the six faults inside a string do. The 0xFF byte and the
    // raw tab need ordinary literals: in a raw literal the escape would stay a backslash and
    // letters, and the text would show another fault.
    return {
        {"NumberOverflow", inside(Match::ErrorId, {}, 406), R"(["d",[],1e400,0])",
         "number out of range at line 1 column 13"},

        {"IllFormedUtf8", inside(Match::FaultStart, "invalid string"), "[\"d\xFF\",[],0,0]",
         "invalid string: ill-formed UTF-8 byte at line 1 column 4"},
        {"ShortUnicodeEscape", inside(Match::FaultStart, "invalid string"), R"(["\u12",[],0,0])",
         "invalid string: '\\u' must be followed by 4 hex digits at line 1 column 7"},
        {"LoneHighSurrogate", inside(Match::FaultStart, "invalid string"),
         R"(["\ud800x",[],0,0])",
         "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF"
         " at line 1 column 9"},
        {"LoneLowSurrogate", inside(Match::FaultStart, "invalid string"), R"(["\udc00",[],0,0])",
         "invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF at line 1 column 8"},
        {"UnknownEscape", inside(Match::FaultStart, "invalid string"), R"(["\q",[],0,0])",
         "invalid string: forbidden character after backslash at line 1 column 4"},
        {"RawTab", inside(Match::FaultStart, "invalid string"), "[\"a\tb\",[],0,0]",
         "invalid string: control character U+0009 (HT) must be escaped to \\u0009 or \\t"
         " at line 1 column 4"},

        {"MinusWithoutDigit", inside(Match::FaultStart, "invalid number"), R"(["d",[],-x,0])",
         "invalid number at line 1 column 10"},
        {"PointWithoutDigit", inside(Match::FaultStart, "invalid number"), R"(["d",[],1.,0])",
         "invalid number at line 1 column 11"},
        {"ExponentWithoutDigit", inside(Match::FaultStart, "invalid number"),
         R"(["d",[],1e+,0])", "invalid number at line 1 column 12"},

        {"KeyWithoutColon", inside(Match::ExpectedToken, "':'"), R"({"device_id"})",
         "expected `:` at line 1 column 13"},
        {"NumberAsKey", inside(Match::ExpectedToken, "string literal"), R"({1:2})",
         "key must be a string at line 1 column 2"},
        {"ObjectClosedAsList", inside(Match::ExpectedToken, "'}'"), R"({"device_id":"d"])",
         "expected `,` or `}` at line 1 column 17"},
        {"ListClosedAsObject", inside(Match::ExpectedToken, "']'"), R"(["d",[]})",
         "expected `,` or `]` at line 1 column 8"},
        {"MisspelledLiteral", inside(Match::Anything), R"(["d",[],tru,0])",
         "expected value at line 1 column 12"},
        {"CommaForValue", inside(Match::Anything), R"(["d",,[],0,0])",
         "expected value at line 1 column 6"},

        {"EndsInsideString", at_end(Match::FaultStart, "invalid string"), R"(["d)",
         "EOF while parsing a string at line 1 column 3"},
        {"EndsInsideEscape", at_end(Match::FaultStart, "invalid string"), R"(["\u00)",
         "EOF while parsing a string at line 1 column 6"},
        {"EndsInsideList", at_end(Match::FaultStart, "unexpected end of input"), R"(["d",[])",
         "EOF while parsing a list at line 1 column 7"},
        {"EndsInsideObject", at_end(Match::FaultStart, "unexpected end of input"),
         R"({"device_id":"d")", "EOF while parsing an object at line 1 column 16"},
        {"EndsAfterColon", at_end(Match::FaultStart, "unexpected end of input"),
         R"({"device_id":)", "EOF while parsing a value at line 1 column 13"},
        {"EndsInsideLiteral", at_end(Match::Anything), R"(["d",[],tru)",
         "EOF while parsing a value at line 1 column 11"},
        {"EndsAfterMinus", at_end(Match::Anything), R"(["d",[],-)",
         "EOF while parsing a value at line 1 column 9"},
    };
}

// Holds copies, because the exception object is gone once its handler ends.
struct LibraryError {
    int id;
    std::string what;
};

// The library's own error for the text; nothing when it accepts the text.
std::optional<LibraryError> library_error(const std::string& text) {
    try {
        [[maybe_unused]] const auto accepted = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // The handler takes the library's base exception because the overflow, error 406, is an
        // `out_of_range` and not a `parse_error`; a narrower handler would let it escape.
        return LibraryError{e.id, e.what()};
    }
    return std::nullopt;
}

class SyntaxWordingPins : public ::testing::TestWithParam<PinCase> {};

TEST_P(SyntaxWordingPins, TheLibraryStillWordsTheRowsPieceAndThePageReadsTheSame) {
    const PinCase& c = GetParam();
    // Both this check and the one on `error` must stop the test, since the lines after them
    // dereference the row and the error.
    ASSERT_NE(c.row, nullptr) << "no such row in the wording table";
    const auto error = library_error(c.text);
    ASSERT_TRUE(error) << "the library accepts " << c.text;
    const std::string& what = error->what;
    switch (c.row->match) {
        case Match::ErrorId:
            EXPECT_EQ(error->id, c.row->id) << what;
            break;
        case Match::FaultStart:
            // Searched for anywhere in the message, as the library writes its error id and
            // position before the fault and may add details after it.
            EXPECT_NE(what.find(std::string(json_wording::kFaultStart) + std::string(c.row->piece)),
                      std::string::npos)
                << what;
            break;
        case Match::ExpectedToken:
            // The expected token closes the library's message, so the match is held to the end.
            // The quotes in a piece such as `':'` belong to the library's text and are compared
            // too.
            EXPECT_TRUE(what.ends_with(std::string(json_wording::kExpectedToken) +
                                       std::string(c.row->piece)))
                << what;
            break;
        // Such a row rests on no wording; what remains to check is that the library refuses the
        // text and what the reader says below.
        case Match::Anything:
            break;
    }
    const auto read = parse_local_time_data(c.text);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), c.reader_says) << "the library said: " << what;
}

// The case's name becomes part of the test's name, so names must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Table, SyntaxWordingPins, ::testing::ValuesIn(pin_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(SyntaxWordingTable, EveryRowIsPinnedByACase) {
    const std::vector<PinCase> cases = pin_cases();
    for (const SyntaxWording& r : kSyntaxWordings) {
        bool pinned = false;
        // Compared by address, so rows with the same piece but another place stay apart, and a
        // case whose lookup gave null pins none.
        for (const PinCase& c : cases) pinned = pinned || c.row == &r;
        EXPECT_TRUE(pinned) << "no case for the row of \"" << r.piece << "\" (id " << r.id << ")";
    }
}

}  // namespace
}  // namespace sorvik
