#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/log_files.hpp"

namespace sorvik::platform {

Result<AppendingFile> open_for_appending(const std::filesystem::path& file) {
    // Close-on-exec: the programs the client starts (the web processes, a file manager) must not
    // hold the file open, or write to it. Owner only: the lines name the device.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        const std::error_code cause(errno, std::generic_category());
        return Error{cause.message(), cause};
    }
    std::FILE* stream = ::fdopen(fd, "a");
    if (stream == nullptr) {
        const std::error_code cause(errno, std::generic_category());
        ::close(fd);
        return Error{cause.message(), cause};
    }
    return AppendingFile(stream);
}

}  // namespace sorvik::platform
