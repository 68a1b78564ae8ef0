// The strict record reader's words for JSON syntax faults, and the pieces of nlohmann/json's own
// messages that tell the faults apart. The reader's words reach the page; the library's change
// from release to release. Every piece the reader looks for is in this file, written as nlohmann
// 3.11.2 words it: the top CMakeLists.txt accepts no other release, and
// tests/time/json_syntax_wording_test.cpp feeds the library's own messages through every row.
#pragma once

#include <cstdint>
#include <string_view>

namespace sorvik::json_wording {

// "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error while parsing
// value - <fault>": the fault follows the first of these.
inline constexpr std::string_view kFaultStart = " - ";
// A fault found by the lexer ends with what it read: "<fault>; last read: '<bytes>'".
inline constexpr std::string_view kLastRead = "; last read";
// A fault where the parser wanted another token names it last: "...; expected <token>".
inline constexpr std::string_view kExpectedToken = "; expected ";

enum class Reached : std::uint8_t {
    Inside,     // the fault lies inside the text
    EndOfText,  // the text ended before the value did
};

enum class Match : std::uint8_t {
    ErrorId,       // the exception's id is `id`
    FaultStart,    // the fault starts with `piece`
    ExpectedToken, // the token the parser wanted is `piece`
    Anything,      // the last row for its place: whatever came before did not match
};

enum class Say : std::uint8_t {
    Words,         // `words`
    LibraryFault,  // the library's fault as far as kLastRead: its words reach the page
    WhatIsOpen,    // "EOF while parsing " the innermost open list or object, or "a value"
};

struct SyntaxWording {
    Reached reached;
    Match match;
    std::string_view piece;  // the library's words
    int id;                  // Match::ErrorId: the library's number for the error
    Say say;
    std::string_view words;  // Say::Words: the reader's
};

// The first row of the place the fault was reached that matches says what the reader says. A
// comma before a closing bracket is named by the reader itself ("trailing comma"), and so is
// anything after a whole value ("trailing characters"): neither depends on the library's words.
inline constexpr SyntaxWording kSyntaxWordings[] = {
    {Reached::Inside, Match::ErrorId, "", 406, Say::Words, "number out of range"},
    {Reached::Inside, Match::FaultStart, "invalid string", 0, Say::LibraryFault, ""},
    {Reached::Inside, Match::FaultStart, "invalid number", 0, Say::Words, "invalid number"},
    {Reached::Inside, Match::ExpectedToken, "':'", 0, Say::Words, "expected `:`"},
    {Reached::Inside, Match::ExpectedToken, "string literal", 0, Say::Words, "key must be a string"},
    {Reached::Inside, Match::ExpectedToken, "'}'", 0, Say::Words, "expected `,` or `}`"},
    {Reached::Inside, Match::ExpectedToken, "']'", 0, Say::Words, "expected `,` or `]`"},
    {Reached::Inside, Match::Anything, "", 0, Say::Words, "expected value"},
    {Reached::EndOfText, Match::FaultStart, "invalid string", 0, Say::Words,
     "EOF while parsing a string"},
    // Nothing more came where a token belonged; a literal or number cut short falls below.
    {Reached::EndOfText, Match::FaultStart, "unexpected end of input", 0, Say::WhatIsOpen, ""},
    {Reached::EndOfText, Match::Anything, "", 0, Say::Words, "EOF while parsing a value"},
};

}  // namespace sorvik::json_wording
