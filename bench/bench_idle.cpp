// Idle cost of the client: processor time of the program and every process it started (the web
// and network processes included), next to a bare WebKitGTK window showing the same dashboard and
// Chromium showing it as an app window (Debian's `chromium`, served over loopback HTTP by this
// benchmark). Three moments of the dashboard:
//   motion  - the window focused, in the 10 s after a key press, while its decorative motion runs;
//   focused - the window focused, once the motion has rested (10 s after the last input);
//   blurred - another window focused.
// Next to these, a platform page with 3 and with 100 forms under the client's page scripts
// (sorvik_forms_page), focused and blurred.
// "bare_poll" is the bare window with the client's navigation-monitor script evaluated in the
// dashboard, as the client does: what the engine spends on that script's 100 ms poll alone, the
// floor under the client's rest. SORVIK_BASELINE_CLIENT=<an older build's sorvik_measured_client>
// adds that build as "baseline", so that a change is measured before and after in one run.
// The WebKit windows run on both rendering paths: WebKit's default (its GL compositor, on the
// software rasteriser here) and the non-accelerated one the client chooses on such machines, set
// through WebKit's settings in both. The X server is a process of its own that the compositor's
// frames pass through: its share is counted beside the program's (x_pct, with_x_pct). Each run also
// reports its start, from the process's start to the dashboard's load event (start_ms).
// Runs on a private X display with a window manager. SORVIK_IDLE_SECONDS shortens the quiet
// stretch of focused and blurred (default 30). Side by side, medians of five interleaved runs (as
// one command line):
//   sorvik_bench_idle --benchmark_filter=motion --benchmark_repetitions=5
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include "app/webkitgtk/client_shell.hpp"
#include "process_stats.hpp"
#include "x_tools.hpp"
#include "shell/local_origin.hpp"
#include "x_display.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using sorvik::bench::activate;
using sorvik::bench::end_tree;
using sorvik::bench::find_window;
using sorvik::bench::output_of;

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

// The dashboard's motion rests this long after the last input (frontend/src/motion.js).
constexpr auto kMotionRest = 10s;

enum class Moment { motion, focused, blurred };

struct Program {
    const char* name;
    std::string path;
    bool webkit;                         // prints "loaded", takes --rendering=
    std::vector<std::string> options{};  // given on every run
};

// WebKit's default (the GL compositor), or its non-accelerated path.
enum class Path { webkit_default, software };

struct Setup {
    const Program* program;
    Moment moment;
    Path path;
    std::string argument{};  // the program's one argument, if any
};

struct Usage {
    std::string error;
    double seconds = 0;
    double total = 0, ui = 0, web = 0, network = 0, other = 0;  // percent of one core
    double x_server = 0;
    double pss_mb = 0;
    double start_ms = 0;  // from the process's start to the dashboard's load event
};

// Processor ticks of the X server alone.
long long server_ticks(pid_t server) {
    const auto ticks = sorvik::bench::cpu_ticks(server);
    const auto found = ticks.find(server);
    return found == ticks.end() ? 0 : found->second.ticks;
}

int idle_seconds() {
    const char* text = std::getenv("SORVIK_IDLE_SECONDS");
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : 30;
}

std::string find_program(const std::string& name) {
    return output_of("command -v " + name + " 2>/dev/null");
}

// The dashboard the program embeds, served over loopback HTTP for Chromium, with the same content
// types and content-security policy as the program's own origin.
class DashboardServer {
  public:
    DashboardServer() {
        const auto config = sorvik::client_shell_config();
        files_ = config.site.files;
        policy_ = config.site.content_security_policy;
        // A platform page with this many forms, each like a course page's: a few fields and a
        // button, posting to its own origin.
        server_.Get(
            R"(/forms/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
                const int count = std::stoi(request.matches[1]);
                std::string page = "<!doctype html><html><head><title>Forms</title></head><body>";
                for (int n = 0; n < count; ++n)
                    page += "<form method=post action=/submit id=f" + std::to_string(n) +
                            "><input name=answer><textarea name=note></textarea>"
                            "<button>Send</button></form>";
                response.set_content(page + "</body></html>", "text/html");
            });
        // The page's load event, which the WebKit windows report as "loaded".
        server_.Get("/__loaded", [this](const httplib::Request&, httplib::Response& response) {
            loaded_at_ = Clock::now().time_since_epoch().count();
            response.status = 204;
        });
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            const auto found = sorvik::shell::serve_local_file(files_, request.path);
            std::string body(found.body);
            if (found.content_type.starts_with("text/html")) {
                const auto end = body.rfind("</body>");
                if (end != std::string::npos)
                    body.insert(
                        end,
                        "<script>addEventListener('load', () => fetch('/__loaded'));</script>");
            }
            response.status = found.status;
            response.set_header("Content-Security-Policy", policy_);
            response.set_content(body, std::string(found.content_type));
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ > 0) thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~DashboardServer() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    std::string forms_url(int count) const { return url() + "forms/" + std::to_string(count); }
    bool ok() const { return port_ > 0; }
    // When a page last reported its load event (the clock's epoch before any did).
    Clock::time_point loaded_at() const {
        return Clock::time_point(Clock::duration(loaded_at_.load()));
    }

  private:
    std::span<const sorvik::EmbeddedFile> files_;
    std::string policy_;
    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
    std::atomic<Clock::rep> loaded_at_{0};
};

DashboardServer& dashboard_server() {
    static DashboardServer server;
    return server;
}

// Chromium as an app window on a fresh profile, with nothing of its own running in the
// background, software rendering like the WebKit windows here.
std::vector<std::string> chromium_arguments(const std::string& path,
                                            const std::filesystem::path& profile) {
    return {path,
            "--app=" + dashboard_server().url(),
            "--start-maximized",
            "--no-sandbox",
            "--disable-gpu",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--no-first-run",
            "--user-data-dir=" + profile.string()};
}

Usage measure(const Setup& setup, const FocusSink& sink, pid_t x_server) {
    const auto home =
        std::filesystem::temp_directory_path() / ("sorvik-idle-" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    std::vector<std::string> arguments{setup.program->path};
    arguments.insert(arguments.end(), setup.program->options.begin(), setup.program->options.end());
    if (!setup.argument.empty()) arguments.push_back(setup.argument);
    if (setup.program->webkit && setup.argument.empty())
        arguments.push_back(setup.path == Path::software ? "--rendering=software"
                                                         : "--rendering=gpu");
    if (!setup.program->webkit)
        arguments = chromium_arguments(setup.program->path, home / "profile");
    int out[2];
    if (pipe(out) != 0) return {"no pipe"};
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME",
               (std::filesystem::temp_directory_path() / "sorvik-bench-cache").c_str(), 1);
        dup2(out[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(out[0]);
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    Usage usage;
    std::string text;
    const auto started = Clock::now();
    pollfd wait{out[0], POLLIN, 0};
    // The WebKit windows say when the dashboard has loaded; Chromium's page asks the server once
    // its load event has fired.
    const auto loaded = [&] {
        return setup.program->webkit ? text.find("loaded") != std::string::npos
                                     : dashboard_server().loaded_at() > started;
    };
    while (Clock::now() - started < 20s && !loaded()) {
        if (poll(&wait, 1, 50) <= 0) continue;
        char buffer[512];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    if (loaded()) {
        const auto at = setup.program->webkit ? Clock::now() : dashboard_server().loaded_at();
        usage.start_ms = std::chrono::duration<double, std::milli>(at - started).count();
    }
    const std::string window = loaded() ? find_window("--pid " + std::to_string(pid)) : "";
    const bool focused = setup.moment != Moment::blurred;
    if (!loaded()) {
        usage.error = "the dashboard never finished loading";
    } else if (!activate(focused ? window : sink.window())) {
        usage.error = "could not move the focus";
    } else {
        // The dashboard's entry animations are over by then (the client's figures may still be
        // arriving: the quiet moments wait longer, below).
        std::this_thread::sleep_for(5s);
        auto stretch = std::chrono::seconds(idle_seconds());
        if (setup.moment == Moment::motion) {
            // A key press is input to every window here (pointer motion that xdotool makes
            // does not reach Chromium's page); the motion runs for the rest time after it.
            std::system("xdotool key shift 2>/dev/null");
            stretch = kMotionRest;
        } else {
            // Focused: gaining the focus was input too, and the motion rests only a rest time
            // after it. Blurred starts as late: the client's dashboard is still loading its
            // figures and drawing them 5 s after its load event, which is start-up, not rest.
            std::this_thread::sleep_for(kMotionRest - 5s + 2s);
        }
        const auto before = sorvik::bench::cpu_ticks(pid);
        const long long x_before = server_ticks(x_server);
        const auto from = Clock::now();
        std::this_thread::sleep_for(stretch);
        const auto after = sorvik::bench::cpu_ticks(pid);
        const long long x_after = server_ticks(x_server);
        usage.seconds = std::chrono::duration<double>(Clock::now() - from).count();
        const double per_tick = 100.0 / static_cast<double>(sysconf(_SC_CLK_TCK)) / usage.seconds;
        usage.x_server = static_cast<double>(x_after - x_before) * per_tick;
        for (const auto& [child, now] : after) {
            const auto then = before.find(child);
            const long long used = now.ticks - (then == before.end() ? 0 : then->second.ticks);
            const double percent = static_cast<double>(used) * per_tick;
            usage.total += percent;
            if (child == pid)
                usage.ui += percent;  // Chromium's browser process, the WebKit windows' own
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
    if (setup.program->path.empty()) {
        state.SkipWithError((std::string(setup.program->name) + " is not installed").c_str());
        return;
    }
    if (!setup.program->webkit && !dashboard_server().ok()) {
        state.SkipWithError("could not serve the dashboard");
        return;
    }
    if (!sink) sink.emplace();
    if (sink->window().empty()) {
        state.SkipWithError("no window to move the focus to (xmessage)");
        return;
    }
    for (auto _ : state) {
        const Usage usage = measure(setup, *sink, display.server_pid());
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
        state.counters["x_pct"] = usage.x_server;
        state.counters["with_x_pct"] = usage.total + usage.x_server;
        state.counters["pss_MB"] = usage.pss_mb;
        state.counters["start_ms"] = usage.start_ms;
    }
}

const bool registered = [] {
    static std::vector<Program> programs{
        {"bare", SORVIK_BARE_DASHBOARD, true},
        {"bare_poll", SORVIK_BARE_DASHBOARD, true, {"--navigation-monitor"}},
        {"client", SORVIK_MEASURED_CLIENT, true},
        {"chromium", find_program("chromium"), false}};
    if (const char* baseline = std::getenv("SORVIK_BASELINE_CLIENT"); baseline && *baseline)
        programs.push_back({"baseline", baseline, true});
    const std::pair<Moment, const char*> moments[] = {
        {Moment::motion, "motion"}, {Moment::focused, "focused"}, {Moment::blurred, "blurred"}};
    for (Path path : {Path::webkit_default, Path::software})
        for (const Program& program : programs)
            for (const auto& [moment, moment_name] : moments) {
                // Chromium draws in software here (--disable-gpu) and has no such choice: it runs
                // once, with the WebKit default runs.
                if (!program.webkit && path == Path::software) continue;
                const std::string name = std::string("Idle/") + program.name + "/" + moment_name +
                                         (path == Path::software ? "/software" : "/webkit_default");
                benchmark::RegisterBenchmark(name.c_str(), BM_Idle, Setup{&program, moment, path})
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kSecond);
            }
    // A platform page with the client's page scripts, at rest: many forms should cost what few do.
    static const Program forms_page{"forms_page", SORVIK_FORMS_PAGE, true};
    for (int forms : {3, 100})
        for (const auto& [moment, moment_name] : {moments[1], moments[2]}) {
            const std::string name = "Idle/forms_page/" + std::to_string(forms) + "/" + moment_name;
            benchmark::RegisterBenchmark(
                name.c_str(), BM_Idle,
                Setup{&forms_page, moment, Path::software, dashboard_server().forms_url(forms)})
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kSecond);
        }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
