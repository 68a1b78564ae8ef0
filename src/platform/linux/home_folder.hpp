// The user's home folder and the XDG base folders derived from it, as the XDG rules read the
// environment.
#pragma once

#include <filesystem>
#include <optional>

namespace sorvik::platform::linux_os {

// The variable's value when it is an absolute path; the XDG rules ignore a relative one as if the
// variable were unset.
std::optional<std::filesystem::path> absolute_env(const char* name);

// $HOME when absolute, else the user database's entry; nothing when neither names one.
std::optional<std::filesystem::path> home_folder();

}  // namespace sorvik::platform::linux_os
