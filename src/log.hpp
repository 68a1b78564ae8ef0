// Progress and failure lines on standard output: one line per event, no level, no time stamp.
#pragma once

#include <string_view>

namespace sorvik {

// Writes the text and a line feed as one write, then flushes, so lines from different threads
// never interleave and a redirected log is complete even if the process is killed.
void log_line(std::string_view text);

}  // namespace sorvik
