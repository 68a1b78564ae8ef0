// The log is state the program keeps about its own runs, which the XDG rules place in the state
// home, apart from the learner's data.
#include "platform/linux/home_folder.hpp"
#include "platform/log_files.hpp"

namespace sorvik::platform {

std::optional<std::filesystem::path> log_folder() {
    if (auto state_home = linux_os::absolute_env("XDG_STATE_HOME")) return *state_home / "sorvik";
    auto home = linux_os::home_folder();
    if (!home) return std::nullopt;
    return *home / ".local" / "state" / "sorvik";
}

}  // namespace sorvik::platform
