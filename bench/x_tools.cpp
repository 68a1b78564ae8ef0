/*
 * Drives xdotool through the shell and reads its printed text as the result. Window ids stay
 * strings throughout, and an empty one means that no window was found, which activate refuses.
 * Exit statuses are not looked at.
 */
#include "x_tools.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "process_stats.hpp"

namespace sorvik::bench {

std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 256> buffer{};
        while (fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::string find_window(const std::string& search) {
    const auto ids =
        output_of("timeout 10 xdotool search --sync --onlyvisible " + search + " 2>/dev/null");
    return ids.substr(0, ids.find('\n'));
}

bool activate(const std::string& window) {
    if (window.empty()) return false;
    std::system(("timeout 5 xdotool windowactivate --sync " + window + " 2>/dev/null").c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return output_of("xdotool getactivewindow 2>/dev/null") == window;
}

void end_tree(pid_t root) {
    // The whole tree is collected before the first kill, because orphaned children get a new
    // parent and could no longer be traced to root.
    for (pid_t pid : process_tree(root)) kill(pid, SIGKILL);
    waitpid(root, nullptr, 0);
}

}  // namespace sorvik::bench
