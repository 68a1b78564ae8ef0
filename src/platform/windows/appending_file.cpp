/*
 * Opens a descriptor with the Windows-specific flags, then wraps it in a stdio stream. Ownership
 * moves from descriptor to stream to the returned AppendingFile, so once _fdopen succeeds only the
 * stream is closed.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/log_files.hpp"

namespace sorvik::platform {

Result<AppendingFile> open_for_appending(const std::filesystem::path& file) {
    // Not inherited by the processes the client starts (the web view's among them).
    const int fd =
        ::_wopen(file.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        const std::error_code cause(errno, std::generic_category());
        return Error{cause.message(), cause};
    }
    std::FILE* stream = ::_fdopen(fd, "ab");
    if (stream == nullptr) {
        // Read errno before _close, which may overwrite it.
        const std::error_code cause(errno, std::generic_category());
        ::_close(fd);
        return Error{cause.message(), cause};
    }
    return AppendingFile(stream);
}

}  // namespace sorvik::platform
