#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/log_files.hpp"

namespace sorvik::platform {

Result<AppendingFile> open_for_appending(const std::filesystem::path& file) {
    // "N": not inherited by the processes the client starts (the web view's among them).
    std::FILE* stream = ::_wfopen(file.c_str(), L"abN");
    if (stream == nullptr) {
        const std::error_code cause(errno, std::generic_category());
        return Error{cause.message(), cause};
    }
    return AppendingFile(stream);
}

}  // namespace sorvik::platform
