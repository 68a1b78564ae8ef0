// What the core asks of the operating system. One implementation per OS lives beside this file
// (linux/, windows/); exactly one is compiled into a build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "result.hpp"

namespace sorvik::platform {

// The per-user folder that plays the role of the roaming application-data folder, resolved afresh
// on every call; nothing when the system cannot say.
std::optional<std::filesystem::path> user_data_root();

// The machine identity in the role of the Windows MachineGuid, already decoded (not yet trimmed);
// nothing when it cannot be read.
std::optional<std::string> machine_identity();

// Fills `out` from the system's cryptographic random source; false when it is unavailable.
bool fill_random(std::span<std::byte> out);

// The OS label, "{name} {version}".
std::string os_label();

// The learner's local calendar day of a Unix time, "YYYY-MM-DD"; nothing when the system cannot
// say (a time beyond what it represents).
std::optional<std::string> local_date(std::uint64_t unix_seconds);

// Replaces the whole content of `target` with `content` so that a crash or a full disk leaves
// either the old or the new file, never a torn one: a temporary file in the same folder, flushed
// to disk, then moved over the target. The error is the system's own text.
Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view content);

// Removes the temporary files that writes to `target` left when the process died before their
// rename: the regular files beside `target` named exactly as write_file_atomically names them.
// Every other file stays. A write to `target` under way meanwhile would lose its temporary file,
// so only before anything writes there. Best effort; the number removed.
std::size_t remove_interrupted_writes(const std::filesystem::path& target);

// The learner's folder for downloads: XDG's download folder on Linux (user-dirs.dirs, read afresh
// on every call), the Downloads known folder on Windows; the home folder when the system names
// none; nothing when there is not even a home folder. The folder may not exist yet.
std::optional<std::filesystem::path> downloads_folder();

// Gives the file `from` the name `to` in the same folder, unless something (a file, a folder, a
// link) already has that name: then nothing changes and the answer is false. Never replaces.
// The error is the system's own text.
Result<bool> move_if_free(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace sorvik::platform
