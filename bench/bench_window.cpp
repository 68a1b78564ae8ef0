// Start-up time (process start to the first page's load-finished) and memory (PSS of the process
// and every process it started, the web and network processes included) of the client next to a
// bare WebKitGTK window with a tiny page and one with the same dashboard; the client also on WebKit's
// default rendering path whatever the GL renderer. Each run gets a fresh home folder; all share one
// private X display.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "process_stats.hpp"
#include "x_display.hpp"

namespace {

using sorvik::bench::process_tree;
using sorvik::bench::pss_kb;
using Clock = std::chrono::steady_clock;

struct Run {
    double startup_ms = -1;
    long pss = 0;
    std::string output;  // what the program printed, for a run that never loaded
};

Run run_once(const char* program, const char* argument) {
    static int counter = 0;
    const auto home =
        std::filesystem::temp_directory_path() /
        ("sorvik-bench-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(home);
    int out[2];
    if (pipe(out) != 0) return {};
    const auto started = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        // Caches (fonts above all) are shared between runs, as on a machine that has run before.
        setenv("XDG_CACHE_HOME",
               (std::filesystem::temp_directory_path() / "sorvik-bench-cache").c_str(), 1);
        dup2(out[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(out[0]);
        execl(program, program, argument, nullptr);
        _exit(127);
    }
    close(out[1]);
    Run run;
    std::string text;
    pollfd wait{out[0], POLLIN, 0};
    while (Clock::now() - started < std::chrono::seconds(20) &&
           text.find("loaded") == std::string::npos) {
        if (poll(&wait, 1, 50) <= 0) continue;
        char buffer[512];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    run.output = text;
    if (text.find("loaded") != std::string::npos)
        run.startup_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    // Let the page settle before memory is read.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    run.pss = pss_kb(pid);
    for (pid_t child : process_tree(pid)) kill(child, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(out[0]);
    std::filesystem::remove_all(home);
    return run;
}

void measure(benchmark::State& state, const char* program, const char* argument = nullptr) {
    static sorvik::test::XDisplay display(false);
    if (!display.ok()) {
        state.SkipWithError("no X display");
        return;
    }
    long pss_total = 0;
    int runs = 0;
    for (auto _ : state) {
        const Run run = run_once(program, argument);
        if (run.startup_ms < 0) {
            state.SkipWithError(("the page never finished loading; the program printed: " + run.output).c_str());
            return;
        }
        state.SetIterationTime(run.startup_ms / 1000.0);
        pss_total += run.pss;
        ++runs;
    }
    state.counters["pss_MB"] = runs ? static_cast<double>(pss_total) / runs / 1024.0 : 0;
}

// The client as it starts: the rendering path chosen by the GL renderer.
void BM_ClientStartup(benchmark::State& state) {
    measure(state, SORVIK_MEASURED_CLIENT);
}
// The client on WebKit's default path whatever the GL renderer, as before the choice existed.
void BM_ClientStartupWebKitDefault(benchmark::State& state) {
    measure(state, SORVIK_MEASURED_CLIENT, "--rendering=gpu");
}
void BM_BareWebKitStartup(benchmark::State& state) {
    measure(state, SORVIK_BARE_WEBKIT);
}
// The start-up floor for the client's own page: a bare window loading the same dashboard.
void BM_BareDashboardStartup(benchmark::State& state) {
    measure(state, SORVIK_BARE_DASHBOARD);
}

BENCHMARK(BM_BareWebKitStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareDashboardStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ClientStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ClientStartupWebKitDefault)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// SORVIK_BASELINE_CLIENT=<an older build's sorvik_measured_client>: that build too, as it starts,
// so that a change is measured before and after in one run.
const bool baseline_registered = [] {
    static const char* const baseline = std::getenv("SORVIK_BASELINE_CLIENT");
    if (baseline && *baseline)
        benchmark::RegisterBenchmark("BM_BaselineStartup",
                                     [](benchmark::State& state) { measure(state, baseline); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
