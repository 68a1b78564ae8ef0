#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "result.hpp"

namespace sorvik {

inline constexpr std::string_view kAppDataDirError = "Could not determine app data directory";

// The folder "sorvik" inside the user's data root. Only computes the path: it neither creates nor
// checks the folder, and nothing is cached between calls.
Result<std::filesystem::path> app_data_dir();

// The files the program keeps there, each replaced whole by platform::write_file_atomically.
inline constexpr std::string_view kDeviceIdFile = "device_id.txt";
inline constexpr std::string_view kTimeDataFile = "time_data.json";
inline constexpr std::string_view kPendingUploadFile = "time_upload.json";
inline constexpr std::string_view kLearningHistoryFile = "learning_history.json";

// At start-up: removes the temporary files that writes of those files left in `folder` when a
// run ended in the middle of one (a crash, a kill, a power cut), and nothing else. Must run
// before anything in this process writes there. The number removed.
std::size_t remove_interrupted_writes(const std::filesystem::path& folder);

}  // namespace sorvik
