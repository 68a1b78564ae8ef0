// The user's cache folder as the XDG rules name it: what may be thrown away and built again.
#pragma once

#include <filesystem>
#include <optional>

namespace sorvik::platform::linux_os {

// $XDG_CACHE_HOME when absolute, else ~/.cache; resolved afresh on every call, never created here;
// nothing when there is no home folder either.
std::optional<std::filesystem::path> cache_home();

}  // namespace sorvik::platform::linux_os
