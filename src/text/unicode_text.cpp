/*
 * One strict decoder carries all of this: validation, repair and trimming walk their text by
 * calling it and dropping the number of bytes it reports. That length is at least 1 even for an
 * ill-formed sequence, so the loops end on whatever input they get. Trimming returns a view into
 * the caller's buffer, which has to outlive it.
 */
#include "text/unicode_text.hpp"

#include <cstdint>
#include <optional>

namespace sorvik {
namespace {

struct Decoded {
    std::optional<char32_t> code_point;  // nothing for an ill-formed sequence
    std::size_t length;                  // bytes consumed: the sequence or its maximal subpart
};

// Decodes the sequence at the start of `bytes` (not empty), following the table of well-formed
// byte sequences in the Unicode standard (section 3.9).
Decoded decode_one(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return {lead, 1};

    std::size_t length;
    // Only the second byte's range depends on the lead byte. Narrowing it here rejects bad values
    // early, so the finished value needs no check of its own.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    char32_t value;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return {std::nullopt, 1};
    }

    for (std::size_t i = 1; i < length; ++i) {
        // Cut short: for E2 82 alone, both bytes pass and i reaches 2, so one fault of length 2 is
        // reported.
        if (i >= bytes.size()) return {std::nullopt, i};
        const std::uint8_t next = byte(i);
        const std::uint8_t min = i == 1 ? low : 0x80;
        const std::uint8_t max = i == 1 ? high : 0xBF;
        // The byte that does not fit is left unconsumed, since it may start the next character: E2
        // 41 gives length 1, and 41 is then decoded as "A".
        if (next < min || next > max) return {std::nullopt, i};
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    return {value, length};
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The start of the last character of well-formed `text` (not empty).
std::size_t last_char_start(std::string_view text) {
    // Continuation bytes have 10 as their top bits, so stepping back over them lands on the lead
    // byte.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    return start;
}

}  // namespace

bool is_well_formed_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const Decoded decoded = decode_one(bytes);
        if (!decoded.code_point) return false;
        bytes.remove_prefix(decoded.length);
    }
    return true;
}

std::string to_well_formed_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const Decoded decoded = decode_one(bytes);
        if (decoded.code_point) {
            out.append(bytes.substr(0, decoded.length));
        } else {
            // Three bytes may stand in for a single bad one, so the result can outgrow the size
            // reserved above.
            out.append("\xEF\xBF\xBD");
        }
        bytes.remove_prefix(decoded.length);
    }
    return out;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    while (!text.empty()) {
        const Decoded first = decode_one(text);
        if (!first.code_point || !is_white_space(*first.code_point)) break;
        text.remove_prefix(first.length);
    }
    while (!text.empty()) {
        const std::size_t start = last_char_start(text);
        const Decoded last = decode_one(text.substr(start));
        if (!last.code_point || !is_white_space(*last.code_point)) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

}  // namespace sorvik
