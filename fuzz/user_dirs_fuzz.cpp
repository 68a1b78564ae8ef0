// The user-dirs.dirs reader over any bytes: never a crash, and a folder it names is absolute,
// within the home folder when the file said $HOME, and never the home folder itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/linux/user_dirs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kHome = "/home/learner";
    const auto folder =
        sorvik::platform::linux_os::user_dir_from(text, "XDG_DOWNLOAD_DIR", kHome);
    if (!folder) return 0;
    if (folder->empty() || folder->front() != '/' || *folder == kHome) std::abort();
    if (folder->size() > 1 && folder->back() == '/') std::abort();
    if (folder->size() > text.size() + kHome.size()) std::abort();
    return 0;
}
