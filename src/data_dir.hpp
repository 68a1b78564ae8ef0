#pragma once

#include <filesystem>
#include <string_view>

#include "result.hpp"

namespace sorvik {

inline constexpr std::string_view kAppDataDirError = "Could not determine app data directory";

// The folder "sorvik" inside the user's data root. Only computes the path: it neither creates nor
// checks the folder, and nothing is cached between calls.
Result<std::filesystem::path> app_data_dir();

}  // namespace sorvik
