#include <cstdint>
#include <limits>

#include "platform/platform.hpp"
#include "platform/windows/registry.hpp"

namespace sorvik::platform {
namespace {

// An unsigned 32-bit decimal: an optional leading '+', then one or more digits and nothing else.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<unsigned>(c - '0');
        if (number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(number);
}

}  // namespace

// The marketing major version is not in the registry for Windows 11 (it still says 10), so the
// build number decides: builds from 22000 on are Windows 11.
std::string os_label() {
    std::string build;
    std::uint32_t major = 0;
    if (const auto key =
            windows::open_machine_key(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion")) {
        if (const auto value = windows::read_value(*key, L"CurrentBuildNumber")) {
            build = windows::registry_text(*value).value_or("");
        }
        const auto number = parse_u32(build);
        if (number && *number >= 22000) {
            major = 11;
        } else if (const auto value = windows::read_value(*key, L"CurrentMajorVersionNumber")) {
            major = windows::registry_dword(*value).value_or(0);
        }
    }
    return "Windows " + std::to_string(major) + " (" + build + ")";
}

}  // namespace sorvik::platform
