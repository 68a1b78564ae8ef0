// How the Linux desktop is asked to show a file.
#pragma once

#include <filesystem>
#include <string>

namespace sorvik::platform {

// The file's address as file managers take it: "file://" and the path's bytes, every byte
// outside the unreserved characters and "/" percent-encoded.
std::string file_uri(const std::filesystem::path& file);

}  // namespace sorvik::platform
