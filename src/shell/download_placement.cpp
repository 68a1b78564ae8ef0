#include "shell/download_placement.hpp"

#include <system_error>

#include "platform/platform.hpp"

namespace sorvik::shell {
namespace {

// Each try loses only to a file created in the moment between the look and the move; a few in a
// row mean something keeps creating them, and the download stops rather than chase it.
constexpr int kMaxTries = 8;

}  // namespace

bool path_taken(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (error) return error != std::errc::no_such_file_or_directory;
    return std::filesystem::exists(status);
}

Result<std::filesystem::path> place_download(const std::filesystem::path& temporary,
                                             const std::filesystem::path& folder,
                                             std::string_view name, const PathTaken& taken) {
    for (int attempt = 0; attempt < kMaxTries; ++attempt) {
        auto target = unique_download_path(folder, name, taken);
        if (!target) return Error{target.error()};
        auto moved = platform::move_if_free(temporary, *target);
        if (!moved) return Error{moved.error(), moved.cause()};
        if (*moved) return std::move(*target);
    }
    return make_error("other files kept taking the name of " + std::string(name));
}

}  // namespace sorvik::shell
