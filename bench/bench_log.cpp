// The cost of one logged line: standard output alone, as every line cost before there was a log
// file, beside standard output and the log file (the time stamp, the hiding of secrets, the bound
// and the write, the files' shifts at the bound included). Standard output goes to /dev/null for
// both, so that neither measures a terminal.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "log.hpp"
#include "log_file.hpp"
#include "log_redaction.hpp"

namespace sorvik {
namespace {

// Standard output on /dev/null while it lives.
class QuietStdout {
  public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

  private:
    int saved_;
};

class TempFolder {
  public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sorvik-bench-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : "";
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

const std::string& line_of(int kind) {
    static const std::string sync = "Syncing 3600 seconds of time data";
    static const std::string page =
        "Opened https://learn.sorvik.example/secured-courses?app=true&token=1765000000000&"
        "device_id=7f3c9e2a-51b4-4d8e-9a61-0c2f5b8d4e17&device_type=desktop&"
        "app_signature=N2YzYzllMmEtNTFiNC00ZDhlLTlhNjEtMGMyZjViOGQ0ZTE3U1JWS0RFU0swMQ%3D%3D";
    static const std::string failure =
        "Heartbeat failed with status 502 Bad Gateway: <html><body>" + std::string(5000, 'x') +
        "</body></html>";
    return kind == 0 ? sync : kind == 1 ? page : failure;
}

void label(benchmark::State& bench) {
    const int kind = static_cast<int>(bench.range(0));
    bench.SetLabel(kind == 0   ? "sync line, 33 B"
                   : kind == 1 ? "platform address, 250 B, two secrets"
                               : "server answer, 5 KB, bounded");
}

void BM_LogLineStandardOutputOnly(benchmark::State& bench) {
    const QuietStdout quiet;
    const std::string& line = line_of(static_cast<int>(bench.range(0)));
    for (auto _ : bench) log_line(line);
    label(bench);
}
BENCHMARK(BM_LogLineStandardOutputOnly)->DenseRange(0, 2);

void BM_LogLineStandardOutputAndFile(benchmark::State& bench) {
    const QuietStdout quiet;
    const TempFolder folder;
    const LogToFile log_file(folder.path());
    const std::string& line = line_of(static_cast<int>(bench.range(0)));
    for (auto _ : bench) log_line(line);
    label(bench);
}
BENCHMARK(BM_LogLineStandardOutputAndFile)->DenseRange(0, 2);

// The part of the file's cost that is not the write: the text the file keeps.
void BM_LogFileText(benchmark::State& bench) {
    const std::string& line = line_of(static_cast<int>(bench.range(0)));
    for (auto _ : bench) benchmark::DoNotOptimize(log_file_text(line));
    label(bench);
}
BENCHMARK(BM_LogFileText)->DenseRange(0, 2);

}  // namespace
}  // namespace sorvik
