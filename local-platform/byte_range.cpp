/*
 * Clips a requested range to the file in resolve_range; content_range then prints the result, be
 * it a span or none.
 */
#include "byte_range.hpp"

#include <algorithm>

namespace sorvik::local_platform {

std::optional<ByteSpan> resolve_range(RequestedRange range, std::size_t size) {
    // Must come first: with size 0 the subtraction below would wrap to the largest size_t.
    if (size == 0) return std::nullopt;
    const auto last_byte = size - 1;
    if (range.first < 0) {
        // No first byte: the last `range.last` bytes, or the whole file when both ends are open.
        if (range.last < 0) return ByteSpan{0, last_byte};
        if (range.last == 0) return std::nullopt;
        const auto count = std::min(static_cast<std::size_t>(range.last), size);
        // {-1, 500} of 1000 bytes gives 500-999; {-1, 5000} is first cut to 1000 and gives 0-999.
        return ByteSpan{size - count, last_byte};
    }
    const auto first = static_cast<std::uint64_t>(range.first);
    if (first >= size) return std::nullopt;
    if (range.last >= 0 && static_cast<std::uint64_t>(range.last) < first) return std::nullopt;
    // Compared in 64 bits before narrowing, so an end past the file is cut correctly also where
    // size_t is narrower.
    const std::size_t last = range.last < 0
                                 ? last_byte
                                 : static_cast<std::size_t>(std::min<std::uint64_t>(
                                       static_cast<std::uint64_t>(range.last), last_byte));
    return ByteSpan{static_cast<std::size_t>(first), last};
}

std::string content_range(const std::optional<ByteSpan>& span, std::size_t size) {
    std::string out = "bytes ";
    if (span) {
        out += std::to_string(span->first);
        out += '-';
        out += std::to_string(span->last);
    } else {
        out += '*';
    }
    out += '/';
    out += std::to_string(size);
    return out;
}

}  // namespace sorvik::local_platform
