/*
 * Locates the data folder and clears unfinished writes from it.
 */
#include "data_dir.hpp"

#include "platform/platform.hpp"

namespace sorvik {

Result<std::filesystem::path> app_data_dir() {
    auto root = platform::user_data_root();
    // The platform's own reason is replaced by this fixed text.
    if (!root) return make_error(std::string(kAppDataDirError));
    return *root / "sorvik";
}

std::size_t remove_interrupted_writes(const std::filesystem::path& folder) {
    std::size_t removed = 0;
    // A new data file must be added to this list, or its leftovers stay.
    for (const std::string_view name :
         {kDeviceIdFile, kTimeDataFile, kPendingUploadFile, kLearningHistoryFile})
        removed += platform::remove_interrupted_writes(folder / name);
    return removed;
}

}  // namespace sorvik
