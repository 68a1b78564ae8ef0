// Progress and failure lines. On standard output: one line per event, no level, no time stamp.
// While a log file is installed (log_file.hpp), the same lines also go there with their times.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace sorvik {

class LogFile;

// Writes the text and a line feed as one write, then flushes, so lines from different threads
// never interleave and a redirected log is complete even if the process is killed. Then the
// installed log file, if any, gets the line.
void log_line(std::string_view text);

// The one process-wide hook, since every layer logs: from install_log_file until
// remove_log_file, every log_line also goes to `file`. One mutex guards the hook and the lines
// themselves, so each line reaches standard output and the file whole and in the same order, and
// both calls wait for a line being written. The file is its installer's, to keep alive until it
// has removed it (LogToFile does both). A file that fails to take a line is dropped here, for the
// rest of the run, with the line "Log file off: <why>" on standard output.
void install_log_file(LogFile& file);
// Removes `file` when it is the one installed; once this returns, no line reaches it.
void remove_log_file(const LogFile& file);
// Where the lines go now; nothing when no file is installed or it went off.
std::optional<std::filesystem::path> current_log_file();

}  // namespace sorvik
