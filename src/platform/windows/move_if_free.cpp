#include <windows.h>

#include <system_error>

#include "platform/platform.hpp"
#include "platform/windows/win_text.hpp"

namespace sorvik::platform {

Result<bool> move_if_free(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails, changing nothing, when the name is taken.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
    const std::error_code code(static_cast<int>(error), std::system_category());
    return Error{windows::error_text(error), code};
}

}  // namespace sorvik::platform
