// XDG's download folder from user-dirs.dirs, read here rather than through GLib: the platform
// layer knows no GLib, and GLib reads the file once per process, where this reads it afresh as
// user_data_root() reads its variables.
#include <fstream>
#include <iterator>
#include <string>

#include "platform/linux/home_folder.hpp"
#include "platform/linux/user_dirs.hpp"
#include "platform/platform.hpp"

namespace sorvik::platform {
namespace {

// xdg-user-dirs writes a few hundred bytes; a larger file is read only this far.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

std::string head_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::string text(kMaxFileBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

}  // namespace

std::optional<std::filesystem::path> downloads_folder() {
    const auto home = linux_os::home_folder();
    auto config = linux_os::absolute_env("XDG_CONFIG_HOME");
    if (!config && home) config = *home / ".config";
    if (config) {
        const std::string text = head_of(*config / "user-dirs.dirs");
        if (auto folder = linux_os::user_dir_from(text, "XDG_DOWNLOAD_DIR", home ? home->native() : ""))
            return std::filesystem::path(*folder);
    }
    return home;
}

}  // namespace sorvik::platform
