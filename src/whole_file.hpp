#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "result.hpp"

namespace sorvik {

// The whole content of a file, byte for byte. When it cannot be opened or read (a folder, a
// missing file, an I/O error) the error names the file and the system's reason, e.g. "Cannot read
// /home/a/.local/share/sorvik/time_data.json: Permission denied", and cause() holds that reason
// for callers that word their own message. Never throws.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// Removes a file the program keeps; none there is no failure. A folder in its place is refused
// rather than emptied, and a read-only file goes all the same. The error is "Failed to remove
// {what}: " and the system's reason.
Result<void> remove_whole_file(const std::filesystem::path& path, std::string_view what);

}  // namespace sorvik
