// The os-release file (os-release(5)): the Linux source of the OS name and version.
#pragma once

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace sorvik::platform::linux_os {

// KEY=value lines with shell-style quoting; comments, blank and malformed lines are skipped.
// A key given twice keeps its last value, as a shell would.
std::map<std::string, std::string> parse_os_release(std::string_view text);

// "{NAME} {VERSION_ID}" from the first of `candidates` that can be read; "Unknown" for a missing
// or empty NAME, an empty version for a missing VERSION_ID. Always well-formed UTF-8.
std::string os_label_from(std::span<const std::filesystem::path> candidates);

}  // namespace sorvik::platform::linux_os
