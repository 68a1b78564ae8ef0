#include <sys/random.h>

#include <cerrno>

#include "platform/platform.hpp"

namespace sorvik::platform {

bool fill_random(std::span<std::byte> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        // Reads of up to 256 bytes from an initialised pool are never short, but larger reads and
        // signals may cut a read short.
        const ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace sorvik::platform
