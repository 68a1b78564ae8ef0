// The last step of a download the program writes itself: the whole file, still under its
// temporary name, takes its final name in the Downloads folder without ever replacing a file,
// not even one that appeared while the download ran.
#pragma once

#include <filesystem>
#include <string_view>

#include "result.hpp"
#include "shell/download_name.hpp"

namespace sorvik::shell {

// Whether anything has this path: a file, a folder, a link (even a dangling one). A path that
// cannot be looked at counts as taken.
bool path_taken(const std::filesystem::path& path);

// Moves `temporary` (in `folder`) to the first name unique_download_path gives for `name` that
// `taken` calls free; when another file takes that name between the look and the move, the next
// one. The final path, or an error: no free name, or the system's reason. On an error the
// temporary file stays, for the caller to remove.
Result<std::filesystem::path> place_download(const std::filesystem::path& temporary,
                                             const std::filesystem::path& folder,
                                             std::string_view name,
                                             const PathTaken& taken = path_taken);

}  // namespace sorvik::shell
