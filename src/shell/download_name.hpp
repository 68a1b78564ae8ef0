// The name a downloaded file gets in the learner's Downloads folder, decided once for every
// engine: what the site suggests, made safe for both Linux and Windows, and never the name of a
// file that is already there.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace sorvik::shell {

// The longest safe name, in UTF-8 bytes. It leaves room, under Linux's 255 bytes per name, for a
// copy number and for the temporary endings a download carries until it is whole, and keeps the
// whole path of a usual Downloads folder within Windows' 260 characters.
inline constexpr std::size_t kMaxDownloadNameBytes = 160;
// "notes (1).pdf" up to "notes (999).pdf", then no free name.
inline constexpr int kMaxDownloadCopies = 999;

// The site's suggested name (from Content-Disposition, as the engine hands it over; empty when
// there is none), else the last path segment of `address` (percent-decoded; never the query),
// made safe: well-formed UTF-8 without control characters, path separators, characters Windows
// refuses in a name (<>:"|?*) or the marks that reverse the direction of text (which can make
// "notes[U+202E]fdp.exe" read as a PDF); no leading dots, no trailing dots or spaces, no name Windows
// reserves for a device (CON, NUL, COM1...); at most kMaxDownloadNameBytes, cut on a character
// boundary and keeping the extension. When nothing is left: "download", with the extension of
// `mime_type` when it is a known one.
std::string safe_download_name(std::string_view suggested, std::string_view address,
                               std::string_view mime_type = {});

// The parts a copy number goes between: "notes" and ".pdf", "archive" and ".tar.gz", "README"
// and "". The extension is at most 16 bytes after its dot and has no space.
struct NameParts {
    std::string_view stem;
    std::string_view extension;  // with its dot; empty for none
};
NameParts split_download_name(std::string_view name);

// Whether something (a file, a folder, a link, even a dangling one) already has this path.
using PathTaken = std::function<bool(const std::filesystem::path&)>;

// The first of folder/"notes.pdf", folder/"notes (1).pdf", ... folder/"notes (999).pdf" that is
// not taken; an error naming the file when all are. `name` is a safe_download_name.
Result<std::filesystem::path> unique_download_path(const std::filesystem::path& folder,
                                                   std::string_view name,
                                                   const PathTaken& taken);

// A path from UTF-8 text on every system (Windows would read a narrow string in its code page).
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace sorvik::shell
