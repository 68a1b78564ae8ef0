#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace sorvik {

// The whole content of a file, byte for byte; nothing when it cannot be opened or read (a
// folder, a missing file, an I/O error). Never throws.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace sorvik
