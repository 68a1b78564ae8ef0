#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/platform.hpp"

namespace sorvik::platform {
namespace {

Error move_error(int number) {
    const std::error_code code(number, std::generic_category());
    return Error{code.message(), code};
}

}  // namespace

Result<bool> move_if_free(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) return move_error(errno);
    // A file system without that kind of rename: a second link fails as well when the name is
    // taken, and the first one goes once the second exists.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return false;
        return move_error(errno);
    }
    if (::unlink(from.c_str()) != 0) return move_error(errno);
    return true;
}

}  // namespace sorvik::platform
