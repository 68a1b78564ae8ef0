/*
 * Turns a Unix time into a year-month-day date in the local time zone, or nothing when it does not
 * fit time_t or four year digits.
 */
#include <cstdio>
#include <ctime>
#include <limits>

#include "platform/platform.hpp"

namespace sorvik::platform {

std::optional<std::string> local_date(std::uint64_t unix_seconds) {
    if (unix_seconds > static_cast<std::uint64_t>(std::numeric_limits<std::time_t>::max()))
        return std::nullopt;
    const auto time = static_cast<std::time_t>(unix_seconds);
    std::tm parts{};
    if (::localtime_r(&time, &parts) == nullptr) return std::nullopt;
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 1 become 2024-02.
    const long year = 1900L + parts.tm_year;
    if (year > 9999) return std::nullopt;
    char text[40];
    std::snprintf(text, sizeof text, "%04ld-%02d-%02d", year, parts.tm_mon + 1, parts.tm_mday);
    return std::string(text);
}

}  // namespace sorvik::platform
