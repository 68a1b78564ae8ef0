// What the program's log file asks of the operating system. One implementation per OS lives in
// linux/ and windows/, beside platform.hpp's.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "result.hpp"

namespace sorvik::platform {

// The per-user folder the log file is kept in, "sorvik" included: in the XDG state home on Linux,
// "sorvik\logs" in the local application-data folder on Windows (state of this machine's runs,
// which a roaming profile has no reason to carry). Resolved afresh on every call, never created
// here; nothing when the system cannot say.
std::optional<std::filesystem::path> log_folder();

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using AppendingFile = std::unique_ptr<std::FILE, FileCloser>;

// `file` opened for appending at its end, created when missing (readable by its owner only where
// the system has such a rule). Programs the client starts do not inherit it. The error is the
// system's own text, its code the cause.
Result<AppendingFile> open_for_appending(const std::filesystem::path& file);

// Shows `file` to the learner in the desktop's file manager: its folder opened with the file
// selected where the desktop can, else the folder alone. Waits for the desktop's answer, a few
// seconds at most. The error says why neither could be done.
Result<void> show_in_file_manager(const std::filesystem::path& file);

}  // namespace sorvik::platform
