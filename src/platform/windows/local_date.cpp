/*
 * Turns a Unix time into local date text through the C runtime, giving nothing for times it cannot
 * convert.
 */
#include <cstdio>
#include <ctime>

#include "platform/platform.hpp"

namespace sorvik::platform {

std::optional<std::string> local_date(std::uint64_t unix_seconds) {
    // The C runtime's limit for local times (year 3000).
    constexpr std::uint64_t kLast = 32'535'215'999ULL;
    if (unix_seconds > kLast) return std::nullopt;
    const auto time = static_cast<__time64_t>(unix_seconds);
    std::tm parts{};
    if (_localtime64_s(&parts, &time) != 0) return std::nullopt;
    char text[40];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024-01.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", 1900 + parts.tm_year, parts.tm_mon + 1,
                  parts.tm_mday);
    return std::string(text);
}

}  // namespace sorvik::platform
