#include "data_dir.hpp"

#include "platform/platform.hpp"

namespace sorvik {

Result<std::filesystem::path> app_data_dir() {
    auto root = platform::user_data_root();
    if (!root) return make_error(std::string(kAppDataDirError));
    return *root / "sorvik";
}

}  // namespace sorvik
