/*
 * Checks the UTF-8 validation, repair and white space trimming with tables of cases, naming the
 * failing row or its text.
 */
#include "text/unicode_text.hpp"

#include <gtest/gtest.h>

namespace sorvik {
namespace {

// Repair puts one U+FFFD for a cut-off but valid start, so E2 82 gives one, while ED A0 80 gives
// three because A0 cannot follow ED.
TEST(UnicodeText, WellFormedUtf8AndItsRepair) {
    const std::string fffd = "\xEF\xBF\xBD";
    // Strings with a NUL need an explicit length. The literal after \x82 is split because b is a
    // hex digit and would join the escape.
    const struct {
        const char* name;
        std::string bytes;
        bool well_formed;
        std::string repaired;
    } cases[] = {
        {"ASCII and NUL", std::string("a\0b", 3), true, std::string("a\0b", 3)},
        {"two to four bytes", "\u00e9\u2603\U0001F600", true, "\u00e9\u2603\U0001F600"},
        {"last code point", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
        {"overlong two-byte", "\xC0\x80", false, fffd + fffd},
        {"overlong three-byte", "\xE0\x80\x80", false, fffd + fffd + fffd},
        {"surrogate", "\xED\xA0\x80", false, fffd + fffd + fffd},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd},
        {"cut short at the end", "a\xE2\x82", false, "a" + fffd},
        {"cut short before ASCII",
         "\xE2\x82"
         "b",
         false, fffd + "b"},
        {"lone continuation",
         "\x80"
         "x",
         false, fffd + "x"},
        {"invalid lead", "\xFF", false, fffd},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_well_formed_utf8(c.bytes), c.well_formed) << c.name;
        EXPECT_EQ(to_well_formed_utf8(c.bytes), c.repaired) << c.name;
    }
}

// U+FEFF, U+200B, U+180E and NUL are expected to stay, as Unicode does not class them as white
// space; inner spaces stay too.
TEST(UnicodeText, TrimsWhiteSpaceOnlyAtTheEnds) {
    const struct {
        std::string text;
        std::string trimmed;
    } cases[] = {
        {"", ""},
        {" \t\n\v\f\r", ""},
        {"\u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000x\u3000", "x"},
        {"\ufeffx\ufeff", "\ufeffx\ufeff"},
        {"\u200bx\u180e", "\u200bx\u180e"},
        {" a  b ", "a  b"},
        {std::string("\0x\0", 3), std::string("\0x\0", 3)},
        {"\u00e9", "\u00e9"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_unicode_whitespace(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace sorvik
