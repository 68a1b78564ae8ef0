// Memory over a learner's day, compressed: the client, a bare WebKitGTK window and Chromium each go
// back and forth between the dashboard and a platform page (a table and 60 forms, served by this
// benchmark over loopback HTTP) for a number of navigations, and the memory (PSS) of every process
// each of them owns is read once a page after a warm-up. Reported: the medians of the first and
// the last tenth of those readings, the highest, and the growth per 1,000 navigations (the slope
// of the line through all of them, in total and for each kind of process). The same pages for all three: the
// client and the bare window show the dashboard from the program's own origin, Chromium from the
// same files over HTTP. For the client the platform page is the platform's origin, so the client's
// page scripts, floating bar and learning-time recorder run there as on the real platform.
//
// Each dashboard opens the platform page a dwell after its load; the platform page goes back a dwell
// after its own load. The benchmark counts the platform page's requests.
//   SORVIK_SOAK_NAVIGATIONS  platform pages shown in all (default 1000)
//   SORVIK_SOAK_WARMUP       after this many the first reading is taken (default 100)
//   SORVIK_SOAK_DWELL_MS     each page's dwell after its load (default 300)
// Side by side, as one command line:
//   sorvik_bench_soak --benchmark_enable_random_interleaving=true
// Progress goes to standard error every 100 navigations: the PSS of each kind of process.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include "app/webkitgtk/client_shell.hpp"
#include "process_stats.hpp"
#include "shell/local_origin.hpp"
#include "x_display.hpp"
#include "x_tools.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int setting(const char* name, int fallback) {
    const char* text = std::getenv(name);
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

// A course page as the platform shows one: a table of results and 60 forms of a few fields each.
std::string course_page(int dwell_ms) {
    std::string page =
        "<!doctype html><html><head><meta charset=utf-8><title>Course</title></head><body>"
        "<h1>Course</h1><table>";
    for (int row = 0; row < 40; ++row)
        page += "<tr><td>Lesson " + std::to_string(row) + "</td><td>" + std::to_string(row * 7 % 100) +
                " %</td><td><a href=/platform/lesson/" + std::to_string(row) + ">open</a></td></tr>";
    page += "</table>";
    for (int n = 0; n < 60; ++n)
        page += "<form method=post action=/platform/submit id=f" + std::to_string(n) +
                "><input name=answer><textarea name=note></textarea><button>Send</button></form>";
    page += "<script>addEventListener('load', () => setTimeout(() => {"
            " location.href = new URLSearchParams(location.search).get('back'); }, " +
            std::to_string(dwell_ms) + "));</script></body></html>";
    return page;
}

class SoakServer {
  public:
    explicit SoakServer(int dwell_ms) {
        const auto config = sorvik::client_shell_config();
        files_ = config.site.files;
        policy_ = config.site.content_security_policy;
        server_.Get("/platform/course", [this, dwell_ms](const httplib::Request&, httplib::Response& response) {
            ++pages_;
            response.set_content(course_page(dwell_ms), "text/html; charset=utf-8");
        });
        // The dashboard for Chromium, which opens the platform page a dwell after its load, as the
        // WebKit windows are told to.
        server_.Get(".*", [this, dwell_ms](const httplib::Request& request, httplib::Response& response) {
            const auto found = sorvik::shell::serve_local_file(files_, request.path);
            std::string body(found.body);
            if (found.content_type.starts_with("text/html")) {
                const auto end = body.rfind("</body>");
                if (end != std::string::npos)
                    body.insert(end, "<script>addEventListener('load', () => setTimeout(() => {"
                                     " location.href = '/platform/course?back=' + "
                                     "encodeURIComponent(location.origin + '/'); }, " +
                                         std::to_string(dwell_ms) + "));</script>");
            }
            response.status = found.status;
            response.set_header("Content-Security-Policy", policy_);
            response.set_content(body, std::string(found.content_type));
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ > 0) thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~SoakServer() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    bool ok() const { return port_ > 0; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The platform page, coming back to the client's own dashboard.
    std::string course_for_webkit() const {
        return origin() + "/platform/course?back=" +
               httplib::detail::encode_query_param(std::string(sorvik::shell::kLocalOrigin) + "/?return=true");
    }
    int pages() const { return pages_; }

  private:
    std::span<const sorvik::EmbeddedFile> files_;
    std::string policy_;
    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
    std::atomic<int> pages_{0};
};

struct Reading {
    double total_mb = 0;
    std::map<std::string, double> by_kind_mb;  // the program, web, network, other
};

Reading read_memory(pid_t root) {
    Reading reading;
    for (const auto& process : sorvik::bench::pss_by_process(root)) {
        const double mb = static_cast<double>(process.kb) / 1024.0;
        reading.total_mb += mb;
        const std::string kind = process.pid == root                             ? "program"
                                 : process.name.rfind("WebKitWebProces", 0) == 0 ? "web"
                                 : process.name.rfind("WebKitNetworkPr", 0) == 0 ? "network"
                                 : process.name.find("chrom") != std::string::npos &&
                                         process.name != "chromium"
                                     ? "renderers"
                                     : "other";
        reading.by_kind_mb[kind] += mb;
    }
    return reading;
}

std::string describe(const Reading& reading) {
    std::string text = "total " + std::to_string(static_cast<int>(reading.total_mb)) + " MB";
    for (const auto& [kind, mb] : reading.by_kind_mb)
        text += ", " + kind + " " + std::to_string(static_cast<int>(mb));
    return text;
}

struct Program {
    const char* name;
    std::string path;
};

struct Outcome {
    std::string error;
    double seconds = 0;
    Reading warm, end;  // medians of the first and the last readings after the warm-up
    double growth_mb_per_page = 0;  // the least-squares slope of the total over the pages
    std::map<std::string, double> growth_by_kind_mb_per_page;
    double peak_mb = 0;  // the highest reading after the warm-up
    int navigations = 0;
};

// The memory of a web process saws up and down by hundreds of megabytes as WebKit collects its
// garbage (150 to 660 MB within a minute, measured here), so two readings, however settled, say
// little about growth. One reading a page after the warm-up, and the growth is the slope of the
// line that fits them all; the start and end figures are medians of a stretch of readings.
// The least-squares slope of values taken at 0, 1, 2, ...
double slope_of(const std::vector<double>& values) {
    const double n = static_cast<double>(values.size());
    if (values.size() < 2) return 0;
    double mean_x = (n - 1) / 2, mean_y = 0;
    for (double value : values) mean_y += value / n;
    double covariance = 0, variance = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double dx = static_cast<double>(i) - mean_x;
        covariance += dx * (values[i] - mean_y);
        variance += dx * dx;
    }
    return covariance / variance;
}

Reading median_of(std::vector<Reading> readings) {
    std::sort(readings.begin(), readings.end(),
              [](const Reading& a, const Reading& b) { return a.total_mb < b.total_mb; });
    return readings[readings.size() / 2];
}

Outcome soak(const Program& program, SoakServer& server, int navigations, int warmup,
             int dwell_ms) {
    const auto home =
        std::filesystem::temp_directory_path() / ("sorvik-soak-" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    std::vector<std::string> arguments{program.path};
    if (std::string(program.name) == "chromium") {
        arguments.insert(arguments.end(),
                         {"--app=" + server.origin() + "/", "--start-maximized", "--no-sandbox",
                          "--disable-gpu", "--disable-background-networking",
                          "--disable-component-update", "--disable-sync", "--no-first-run",
                          "--user-data-dir=" + (home / "profile").string()});
    } else {
        arguments.push_back("--soak=" + server.course_for_webkit());
        arguments.push_back("--dwell-ms=" + std::to_string(dwell_ms));
        arguments.push_back("--rendering=software");
    }
    const int before = server.pages();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Outcome outcome;
    const auto shown = [&] { return server.pages() - before; };
    // Focused, as a learner's window is: the recorders run as they do for a learner.
    const std::string window = sorvik::bench::find_window("--pid " + std::to_string(pid));
    sorvik::bench::activate(window);
    // Each page comes within a few seconds or the run is broken.
    const auto wait_for = [&](int count) {
        int last = shown();
        auto moved = Clock::now();
        while (shown() < count) {
            std::this_thread::sleep_for(50ms);
            if (shown() != last) {
                last = shown();
                moved = Clock::now();
                if (last % 100 == 0)
                    std::fprintf(stderr, "%s: %d pages, %s\n", program.name, last,
                                 describe(read_memory(pid)).c_str());
            } else if (Clock::now() - moved > 15s) {
                return false;
            }
        }
        return true;
    };
    const auto from = Clock::now();
    std::vector<Reading> readings;  // one a page after the warm-up, half a dwell after it came
    if (!wait_for(warmup)) {
        outcome.error = "the pages stopped coming before the warm-up ended";
    } else {
        for (int page = warmup + 1; page <= navigations; ++page) {
            if (!wait_for(page)) {
                outcome.error = "the pages stopped coming after " + std::to_string(shown());
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(dwell_ms / 2));
            readings.push_back(read_memory(pid));
        }
    }
    if (outcome.error.empty()) {
        const std::size_t stretch = std::max<std::size_t>(1, readings.size() / 10);
        outcome.warm = median_of({readings.begin(), readings.begin() + stretch});
        outcome.end = median_of({readings.end() - stretch, readings.end()});
        std::vector<double> totals;
        std::map<std::string, std::vector<double>> by_kind;
        for (const Reading& reading : readings) {
            totals.push_back(reading.total_mb);
            outcome.peak_mb = std::max(outcome.peak_mb, reading.total_mb);
            for (const auto& [kind, mb] : reading.by_kind_mb) by_kind[kind].push_back(mb);
        }
        outcome.growth_mb_per_page = slope_of(totals);
        for (const auto& [kind, values] : by_kind)
            if (values.size() == totals.size())
                outcome.growth_by_kind_mb_per_page[kind] = slope_of(values);
        outcome.navigations = navigations - warmup;
        outcome.seconds = std::chrono::duration<double>(Clock::now() - from).count();
    }
    sorvik::bench::end_tree(pid);
    std::filesystem::remove_all(home);
    return outcome;
}

void BM_Soak(benchmark::State& state, const Program* program) {
    static sorvik::test::XDisplay display(true);
    const int navigations = setting("SORVIK_SOAK_NAVIGATIONS", 1000);
    const int warmup = setting("SORVIK_SOAK_WARMUP", 100);
    const int dwell_ms = setting("SORVIK_SOAK_DWELL_MS", 300);
    static SoakServer server(dwell_ms);
    if (!display.ok()) return state.SkipWithError("no X display");
    if (program->path.empty())
        return state.SkipWithError((std::string(program->name) + " is not installed").c_str());
    if (!server.ok()) return state.SkipWithError("could not serve the pages");
    if (navigations < warmup + 30)
        return state.SkipWithError("SORVIK_SOAK_NAVIGATIONS must exceed the warm-up by 30 at least");
    for (auto _ : state) {
        const Outcome outcome = soak(*program, server, navigations, warmup, dwell_ms);
        if (!outcome.error.empty()) return state.SkipWithError(outcome.error.c_str());
        state.SetIterationTime(outcome.seconds);
        state.counters["warm_MB"] = outcome.warm.total_mb;
        state.counters["end_MB"] = outcome.end.total_mb;
        state.counters["peak_MB"] = outcome.peak_mb;
        state.counters["growth_MB_per_1000"] = outcome.growth_mb_per_page * 1000;
        state.counters["growth_pct_per_1000"] = 100.0 * outcome.growth_mb_per_page * 1000 / outcome.warm.total_mb;
        for (const auto& [kind, mb] : outcome.end.by_kind_mb) {
            const auto warm = outcome.warm.by_kind_mb.find(kind);
            state.counters[kind + "_warm_MB"] = warm == outcome.warm.by_kind_mb.end() ? 0 : warm->second;
            state.counters[kind + "_end_MB"] = mb;
        }
        for (const auto& [kind, slope] : outcome.growth_by_kind_mb_per_page)
            state.counters[kind + "_growth_MB_per_1000"] = slope * 1000;
    }
}

const bool registered = [] {
    static const Program programs[] = {{"client", SORVIK_MEASURED_CLIENT},
                                       {"bare", SORVIK_BARE_DASHBOARD},
                                       {"chromium", sorvik::bench::output_of("command -v chromium 2>/dev/null")}};
    for (const Program& program : programs)
        benchmark::RegisterBenchmark((std::string("Soak/") + program.name).c_str(), BM_Soak, &program)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
