#pragma once

#include <filesystem>
#include <string>

#include "result.hpp"

namespace sorvik {

// The whole content of a file, byte for byte. When it cannot be opened or read (a folder, a
// missing file, an I/O error) the error names the file and the system's reason, e.g. "Cannot read
// /home/a/.local/share/sorvik/time_data.json: Permission denied", and cause() holds that reason
// for callers that word their own message. Never throws.
Result<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace sorvik
