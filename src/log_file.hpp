// The program's log file: every line of standard output, with its time, in "sorvik.log" in the
// log folder (platform::log_folder), for the learner to find and send. The texts are kept as
// log_file_text keeps them (secrets hidden, bounded). Before a line would take the file past its
// bound, the older files shift: sorvik.log becomes sorvik.1.log, sorvik.1.log sorvik.2.log and
// sorvik.2.log sorvik.3.log; three are kept besides the live file, so the log takes at most four
// times the bound.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/log_files.hpp"
#include "result.hpp"

namespace sorvik {

// "2026-12-18T04:53:12.345Z": UTC, ISO 8601, milliseconds.
std::string utc_time_stamp(std::chrono::system_clock::time_point at);

class LogFile {
  public:
    // Decimal, as a learner reads the size of a file.
    static constexpr std::uintmax_t kMaxBytes = 1'000'000;
    static constexpr int kOlderFilesKept = 3;

    // Opens <folder>/sorvik.log to append to, the folder created when missing. The error names
    // what could not be done and the system's reason.
    static Result<LogFile> open(const std::filesystem::path& folder,
                                std::uintmax_t max_bytes = kMaxBytes);

    // Appends "<utc_time_stamp(at)> <log_file_text(text)>" and a line feed as one write, flushed,
    // shifting the files first when the line would take this one past the bound. After a failure
    // the file takes no more lines. Not synchronised: log_line's hook orders the calls.
    Result<void> append(std::string_view text, std::chrono::system_clock::time_point at);

    // <folder>/sorvik.log.
    const std::filesystem::path& path() const { return path_; }

  private:
    LogFile(std::filesystem::path path, platform::AppendingFile file, std::uintmax_t size,
            std::uintmax_t max_bytes);
    // sorvik.<n>.log beside the live file.
    std::filesystem::path older(int n) const;
    Result<void> shift();

    std::filesystem::path path_;
    platform::AppendingFile file_;
    std::uintmax_t size_;
    std::uintmax_t max_bytes_;
};

// For the program's run: opens the log file in `folder` and installs it (log.hpp), then removes
// it and closes the file when it goes. A folder the system cannot name, or a file that cannot be
// opened, costs one line "Log file off: <why>" on standard output, and the program goes on.
class LogToFile {
  public:
    explicit LogToFile(const std::optional<std::filesystem::path>& folder,
                       std::uintmax_t max_bytes = LogFile::kMaxBytes);
    ~LogToFile();
    LogToFile(const LogToFile&) = delete;
    LogToFile& operator=(const LogToFile&) = delete;

  private:
    std::optional<LogFile> file_;
};

}  // namespace sorvik
