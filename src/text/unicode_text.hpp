// UTF-8 helpers for texts that come from outside the program: files the user can edit and
// system facilities that promise no encoding.
#pragma once

#include <string>
#include <string_view>

namespace sorvik {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, nothing cut short.
bool is_well_formed_utf8(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD, one per maximal subpart (the
// Unicode "substitution of maximal subparts" practice, which most decoders follow).
std::string to_well_formed_utf8(std::string_view bytes);

// Removes leading and trailing characters with the Unicode White_Space property. U+FEFF (the
// byte-order mark) does not have it and stays. `text` must be well-formed UTF-8.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace sorvik
