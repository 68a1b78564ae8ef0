// Idle cost of the client: processor time of the program and every process it started (the web
// and network processes included) over a quiet stretch with the dashboard shown, once with the
// window focused and once with another window focused, next to a bare WebKitGTK window showing the
// same dashboard. Each run also goes without accelerated compositing (WebKit's own
// WEBKIT_DISABLE_COMPOSITING_MODE), which renders the same page without the GL compositor.
// Runs on a private X display with a window manager. SORVIK_IDLE_SECONDS shortens the stretch
// (default 30).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "process_stats.hpp"
#include "x_display.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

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

// The first visible window that xdotool finds with `search`, waiting for it a few seconds.
std::string find_window(const std::string& search) {
    const auto ids =
        output_of("timeout 10 xdotool search --sync --onlyvisible " + search + " 2>/dev/null");
    return ids.substr(0, ids.find('\n'));
}

bool activate(const std::string& window) {
    if (window.empty()) return false;
    std::system(("timeout 5 xdotool windowactivate --sync " + window + " 2>/dev/null").c_str());
    std::this_thread::sleep_for(300ms);
    return output_of("xdotool getactivewindow 2>/dev/null") == window;
}

void end_tree(pid_t root) {
    for (pid_t pid : sorvik::bench::process_tree(root)) kill(pid, SIGKILL);
    waitpid(root, nullptr, 0);
}

// Another window to hand the focus to: a small message window of the X tools.
class FocusSink {
  public:
    FocusSink() {
        pid_ = fork();
        if (pid_ == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("xmessage", "xmessage", "-geometry", "240x60+0+0", "focus elsewhere", nullptr);
            _exit(127);
        }
        // It names no process id on its window; its class is its own.
        window_ = find_window("--classname xmessage");
    }
    ~FocusSink() {
        if (pid_ > 0) end_tree(pid_);
    }
    const std::string& window() const { return window_; }

  private:
    pid_t pid_ = -1;
    std::string window_;
};

struct Setup {
    const char* program;
    bool focused;
    bool compositing;
};

struct Usage {
    std::string error;
    double seconds = 0;
    double total = 0, ui = 0, web = 0, network = 0, other = 0;  // percent of one core
    double pss_mb = 0;
};

int idle_seconds() {
    const char* text = std::getenv("SORVIK_IDLE_SECONDS");
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : 30;
}

Usage measure(const Setup& setup, const FocusSink& sink) {
    const auto home =
        std::filesystem::temp_directory_path() / ("sorvik-idle-" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    int out[2];
    if (pipe(out) != 0) return {"no pipe"};
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME",
               (std::filesystem::temp_directory_path() / "sorvik-bench-cache").c_str(), 1);
        if (!setup.compositing) setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
        dup2(out[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(out[0]);
        execl(setup.program, setup.program, nullptr);
        _exit(127);
    }
    close(out[1]);
    Usage usage;
    std::string text;
    const auto started = Clock::now();
    pollfd wait{out[0], POLLIN, 0};
    while (Clock::now() - started < 20s && text.find("loaded") == std::string::npos) {
        if (poll(&wait, 1, 50) <= 0) continue;
        char buffer[512];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string window = find_window("--pid " + std::to_string(pid));
    if (text.find("loaded") == std::string::npos) {
        usage.error = "the dashboard never finished loading";
    } else if (!activate(setup.focused ? window : sink.window())) {
        usage.error = "could not move the focus";
    } else {
        // The dashboard's entry animations and first saves are over by then.
        std::this_thread::sleep_for(5s);
        const auto before = sorvik::bench::cpu_ticks(pid);
        const auto from = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(idle_seconds()));
        const auto after = sorvik::bench::cpu_ticks(pid);
        usage.seconds = std::chrono::duration<double>(Clock::now() - from).count();
        const double per_tick = 100.0 / static_cast<double>(sysconf(_SC_CLK_TCK)) / usage.seconds;
        for (const auto& [child, now] : after) {
            const auto then = before.find(child);
            const long long used = now.ticks - (then == before.end() ? 0 : then->second.ticks);
            const double percent = static_cast<double>(used) * per_tick;
            usage.total += percent;
            if (child == pid)
                usage.ui += percent;
            else if (now.name.rfind("WebKitWebProces", 0) == 0)
                usage.web += percent;
            else if (now.name.rfind("WebKitNetworkPr", 0) == 0)
                usage.network += percent;
            else
                usage.other += percent;
        }
        usage.pss_mb = static_cast<double>(sorvik::bench::pss_kb(pid)) / 1024.0;
    }
    end_tree(pid);
    close(out[0]);
    std::filesystem::remove_all(home);
    return usage;
}

void BM_Idle(benchmark::State& state, Setup setup) {
    static sorvik::test::XDisplay display(true);
    static std::optional<FocusSink> sink;
    if (!display.ok()) {
        state.SkipWithError("no X display");
        return;
    }
    if (!sink) sink.emplace();
    if (sink->window().empty()) {
        state.SkipWithError("no window to move the focus to (xmessage)");
        return;
    }
    for (auto _ : state) {
        const Usage usage = measure(setup, *sink);
        if (!usage.error.empty()) {
            state.SkipWithError(usage.error.c_str());
            return;
        }
        state.SetIterationTime(usage.seconds);
        state.counters["cpu_pct"] = usage.total;
        state.counters["ui_pct"] = usage.ui;
        state.counters["web_pct"] = usage.web;
        state.counters["net_pct"] = usage.network;
        state.counters["other_pct"] = usage.other;
        state.counters["pss_MB"] = usage.pss_mb;
    }
}

const bool registered = [] {
    struct Program {
        const char* name;
        const char* path;
    };
    const Program programs[] = {{"bare", SORVIK_BARE_DASHBOARD},
                                {"client", SORVIK_MEASURED_CLIENT}};
    for (bool compositing : {true, false})
        for (const Program& program : programs)
            for (bool focused : {true, false}) {
                const std::string name = std::string("Idle/") + program.name +
                                         (focused ? "/focused" : "/blurred") +
                                         (compositing ? "/compositing" : "/no_compositing");
                benchmark::RegisterBenchmark(name.c_str(), BM_Idle,
                                             Setup{program.path, focused, compositing})
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kSecond);
            }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
