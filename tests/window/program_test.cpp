// The real program under the test's display and window manager: it opens maximised on the
// dashboard, prints its device line, hands a second start over to the running window, and ends
// after a polite close. A screenshot is kept under build/<tree>/artifacts/.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_home.hpp"

namespace sorvik::test {
namespace {

using namespace std::chrono_literals;

class Process {
  public:
    Process(std::vector<std::string> argv, const std::filesystem::path& output) {
        pid_ = fork();
        if (pid_ == 0) {
            const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~Process() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // The exit status once the process has ended within `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!status_ && std::chrono::steady_clock::now() < deadline) {
            int raw = 0;
            if (waitpid(pid_, &raw, WNOHANG) == pid_)
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            else
                std::this_thread::sleep_for(10ms);
        }
        return status_;
    }

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 256> buffer{};
        while (fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
        pclose(pipe);
    }
    return out;
}

std::vector<std::string> client_windows() {
    std::vector<std::string> ids;
    std::string all = output_of(
        "xdotool search --onlyvisible --name '^Sorvik - Secure Learning Platform$' 2>/dev/null");
    for (std::size_t at = 0; at < all.size();) {
        const auto end = all.find('\n', at);
        if (end == std::string::npos) break;
        if (end > at) ids.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return ids;
}

// How many distinct colours the window shows now.
long colours_in_window(const std::string& id) {
    const std::string count = output_of("import -window " + id +
                                        " png:- 2>/dev/null | identify -format %k - 2>/dev/null");
    return count.empty() ? 0 : std::atol(count.c_str());
}

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// A private session bus, so that the second start finds the first.
class SessionBus {
  public:
    SessionBus() {
        FILE* pipe = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (!pipe) return;
        char line[512];
        if (fgets(line, sizeof line, pipe))
            address_ = std::string(line).substr(0, std::strlen(line) - 1);
        if (fgets(line, sizeof line, pipe)) pid_ = std::atoi(line);
        pclose(pipe);
        if (!address_.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~SessionBus() {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (pid_ > 0) kill(pid_, SIGTERM);
    }
    bool ok() const { return !address_.empty() && pid_ > 0; }

  private:
    std::string address_;
    pid_t pid_ = -1;
};

class ProgramTest : public TempHomeTest {};

TEST_F(ProgramTest, OpensMaximisedHandsASecondStartOverAndEndsAfterAPoliteClose) {
    SessionBus bus;
    ASSERT_TRUE(bus.ok());
    const auto log = home_.root() / "client.log";
    Process client({SORVIK_PROGRAM}, log);
    ASSERT_TRUE(wait_for([] { return client_windows().size() == 1; }, 15s));
    const std::string id = client_windows()[0];
    // The window maps before the dashboard draws: until then it is one flat dark colour.
    EXPECT_TRUE(wait_for([&] { return colours_in_window(id) > 200; }, 15s))
        << "the dashboard never appeared in the window";

    const std::filesystem::path artifacts(SORVIK_ARTIFACTS_DIR);
    std::filesystem::create_directories(artifacts);
    const auto shot = artifacts / "client-window.png";
    std::filesystem::remove(shot);
    EXPECT_EQ(std::system(("import -window root " + shot.string()).c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(shot));

    // Maximised: as wide as the 1920-pixel screen.
    const std::string geometry = output_of("xdotool getwindowgeometry " + id);
    EXPECT_NE(geometry.find("Geometry: 1920x"), std::string::npos) << geometry;

    // A second start shows the running window and ends; no second window appears.
    Process second({SORVIK_PROGRAM}, home_.root() / "second.log");
    EXPECT_EQ(second.wait(10s), std::optional<int>(0));
    EXPECT_EQ(client_windows().size(), 1u);

    // The key in a call of its own goes through XTEST to the window manager's Alt+F4. Chained after
    // windowactivate it would be aimed at the window and, whenever the input focus had not quite
    // arrived there, sent with XSendEvent, which the window manager never sees.
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(std::system(("xdotool windowactivate --sync " + id).c_str()), 0);
    ASSERT_EQ(std::system("xdotool key --clearmodifiers alt+F4"), 0);
    EXPECT_EQ(client.wait(10s), std::optional<int>(0));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 500ms);

    const std::string printed = read_file(log);
    EXPECT_NE(printed.find("Device Info: DeviceInfo { device_id: \""), std::string::npos)
        << printed;
}

}  // namespace
}  // namespace sorvik::test
