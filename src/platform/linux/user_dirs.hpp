// The user-dirs.dirs file, as xdg-user-dirs writes it in the XDG configuration folder: where the
// desktop keeps the user's Downloads, Documents and other well-known folders.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvik::platform::linux_os {

// The folder the file's text names for `key` ("XDG_DOWNLOAD_DIR"): a line KEY="$HOME/path" (under
// `home`) or KEY="/absolute/path", with shell escapes (\" \\ \$ \`) undone and without a trailing
// slash. The last such line counts, as with a shell. Nothing when no line names one, or when it
// names the home folder itself (the file's way of saying the user has no such folder). Comments,
// blank and malformed lines are skipped.
std::optional<std::string> user_dir_from(std::string_view text, std::string_view key,
                                         std::string_view home);

}  // namespace sorvik::platform::linux_os
