/*
 * The home folder, and with it the user database, is consulted only when XDG_CACHE_HOME is unset
 * or relative.
 */
#include "platform/linux/cache_home.hpp"

#include "platform/linux/home_folder.hpp"

namespace sorvik::platform::linux_os {

std::optional<std::filesystem::path> cache_home() {
    if (auto cache = absolute_env("XDG_CACHE_HOME")) return cache;
    auto home = home_folder();
    if (!home) return std::nullopt;
    return *home / ".cache";
}

}  // namespace sorvik::platform::linux_os
