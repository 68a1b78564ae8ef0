/*
 * Starts a throwaway Xvfb server, learns its display number through a pipe and points DISPLAY at
 * it, so that GUI code run later in this process connects there. The constructor reports failure
 * only by leaving the name empty; the destructor still stops whatever was started.
 */
#include "x_display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace sorvik::test {
namespace {

pid_t spawn(const char* const argv[], int keep_fd = -1) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keep_fd) close(fd);
    execvp(argv[0], const_cast<char* const*>(argv));
    // Reached only if execvp fails; _exit skips the exit handlers and stdio buffers inherited from
    // the parent.
    _exit(127);
}

void stop(pid_t pid) {
    // -1 means never started, and kill(-1, ...) would signal every process the user may signal.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Allows about one second (100 waits of 10 ms) before SIGKILL.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

XDisplay::XDisplay(bool window_manager) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd_text = std::to_string(fds[1]);
    const char* const server[] = {"Xvfb",         "-displayfd", fd_text.c_str(), "-screen", "0",
                                  "1920x1080x24", "-nolisten",  "tcp",           nullptr};
    server_ = spawn(server, fds[1]);
    // With the parent's write end closed, a server that dies early gives end of file, so read
    // returns 0 and the loop ends before the deadline.
    close(fds[1]);
    // Xvfb writes the display number it chose once it accepts connections.
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && number.find('\n') == std::string::npos) {
        if (poll(&wait, 1, 100) <= 0) continue;
        char buffer[16];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (number.empty() || number.find('\n') == std::string::npos) return;
    // "99\n" becomes "99", giving the name ":99".
    number.resize(number.find('\n'));
    name_ = ":" + number;
    setenv("DISPLAY", name_.c_str(), 1);
    // No accessibility bus and no session bus of the developer's desktop.
    setenv("NO_AT_BRIDGE", "1", 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("GDK_BACKEND", "x11", 1);
    if (window_manager) {
        const char* const manager[] = {"openbox", "--sm-disable", nullptr};
        manager_ = spawn(manager);
        // openbox takes the screen within a moment; wait for its supporting-WM window.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

XDisplay::~XDisplay() {
    // The window manager is a client of the server, so it goes first.
    stop(manager_);
    stop(server_);
}

}  // namespace sorvik::test
