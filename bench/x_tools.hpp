// What the window benchmarks do on their private X display through the X tools: find a program's
// window, give it the focus, and end a program with every process it started.
#pragma once

#include <sys/types.h>

#include <string>

namespace sorvik::bench {

// The standard output of a shell command, without its trailing blanks and line ends.
std::string output_of(const std::string& command);

// The first visible window that xdotool finds with `search`, waiting for it a few seconds.
std::string find_window(const std::string& search);

// Gives `window` the focus; whether it has it then.
bool activate(const std::string& window);

// Kills `root` and everything it started, and reaps `root`.
void end_tree(pid_t root);

}  // namespace sorvik::bench
