// The program as the demo and the end-to-end tests start it: a port on the command line, the base
// URL as its first line, a signal to stop.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

// POSIX leaves this declaration to the program. The child is started with the test's own
// environment.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// Nothing here cleans up by itself: the caller closes `out` and waits for `pid`, which stays -1
// when no process was started.
struct Child {
    pid_t pid = -1;
    int out = -1;  // the read end of its standard output
};

Child spawn(const std::vector<std::string>& args) {
    int pipe_fds[2];
    // Close-on-exec keeps the original pipe ends out of the child. The copy that dup2 puts on
    // standard output does not inherit the flag, so it alone survives the exec.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    Child child;
    // Unlike posix_spawnp this does not search PATH, so the first argument must be a usable path.
    if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        child.pid = -1;
    }
    // The parent's write end has to be closed as well, or a read would not see end of file after
    // the child has ended.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    child.out = pipe_fds[0];
    return child;
}

// Everything up to the first line feed, or what came before the deadline.
std::string first_line(int fd, std::chrono::milliseconds limit) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (line.find('\n') == std::string::npos) {
        // Worked out again on each pass, so the limit covers all reads together and not each one.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fds{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&fds, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        // Bytes read beyond the line feed are not kept for a later call, so a second line can be
        // read only if it is written after the first was taken.
        line.append(buffer, static_cast<std::size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

// The exit status, or -1 if it has not ended within the limit (it is then killed).
int wait_exit(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            // A death by signal becomes 128 plus its number, as in a shell: SIGTERM (15) gives
            // 143, which cannot pass for a clean 0.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(5ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    // The killed child has been waited for by now, so no zombie remains.
    return -1;
}

TEST(LocalPlatformProgram, PrintsItsAddressServesAndStopsOnSignal) {
    for (const int stop_signal : {SIGTERM, SIGINT}) {
        // Port 0 lets the system choose, so the address is known only from the first line printed.
        Child child = spawn({LOCAL_PLATFORM_PROGRAM, "0"});
        ASSERT_GT(child.pid, 0);
        const std::string base_url = first_line(child.out, 5s);
        ASSERT_EQ(base_url.rfind("http://127.0.0.1:", 0), 0u) << base_url;

        httplib::Client client(base_url);
        client.set_read_timeout(5s);
        const auto page = client.Get("/secured-courses?app=true");
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        const auto beat = client.Post("/tauri/heartbeat", R"({"device_id":"d","timestamp":1})",
                                      "application/json");
        ASSERT_TRUE(beat);
        EXPECT_EQ(beat->status, 200);
        EXPECT_EQ(first_line(child.out, 5s), "heartbeat from d (answer 200)");

        ::kill(child.pid, stop_signal);
        EXPECT_EQ(wait_exit(child.pid, 5s), 0);
        ::close(child.out);
    }
}

TEST(LocalPlatformProgram, RefusesABadCommandLine) {
    // In turn: no port, not a number, a trailing letter, above 65535, and one argument too many.
    const std::vector<std::vector<std::string>> bad = {
        {LOCAL_PLATFORM_PROGRAM},           {LOCAL_PLATFORM_PROGRAM, "http"},
        {LOCAL_PLATFORM_PROGRAM, "8765x"},  {LOCAL_PLATFORM_PROGRAM, "70000"},
        {LOCAL_PLATFORM_PROGRAM, "1", "2"},
    };
    for (const auto& args : bad) {
        Child child = spawn(args);
        ASSERT_GT(child.pid, 0);
        EXPECT_EQ(wait_exit(child.pid, 5s), 2) << args.back();
        ::close(child.out);
    }
}

}  // namespace
