// The learning-time store: a save and a load of a 100-session record, and the strict reader
// against a plain DOM parse of the same text.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "time/time_records.hpp"
#include "time/time_store.hpp"

namespace {

using sorvik::LocalTimeData;
using sorvik::TimeSession;

// Four timed loops work on the one record built here: a save and a load through TimeStore, then a
// parse of its JSON text by the strict reader and by nlohmann. Sessions start 900 seconds apart
// and count 600 each, 60000 in total; every tenth has no end, the first at i = 9, start
// 1700008100. The store loops run inside a temporary data home, removed afterwards.
LocalTimeData record_with_100_sessions() {
    LocalTimeData data{"3f2a9c1e-7b44-4d0a-9e8f-2c6d5b1a0e97", {}, 1700000000, 0};
    for (std::uint64_t i = 0; i < 100; ++i) {
        const std::uint64_t start = 1700000000 + i * 900;
        data.sessions.push_back(
            {start, i % 10 == 9 ? std::nullopt : std::optional<std::uint64_t>(start + 600), 600});
        data.total_unsync_time += 600;
    }
    return data;
}

// Points XDG_DATA_HOME into a fresh temporary folder for the benchmark's lifetime.
class TempDataHome {
  public:
    TempDataHome() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sorvik-bench-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern
        // holds the real folder name only after this call.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        // Copied before setenv, which may invalidate the pointer from getenv. An unset variable
        // leaves old_ without a value, while an empty one is kept, so the destructor can restore
        // either state.
        if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
        ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    }
    ~TempDataHome() {
        if (old_) {
            ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        // With an error_code, a failed removal does not throw out of the destructor, which would
        // end the program.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

  private:
    std::filesystem::path root_;
    std::optional<std::string> old_;
};

void BM_StoreSave100Sessions(benchmark::State& state) {
    // Declared before the store, so the variable is set when the store is constructed and restored
    // only after the store is destroyed.
    TempDataHome home;
    sorvik::TimeStore store;
    const LocalTimeData data = record_with_100_sessions();
    for (auto _ : state) {
        auto saved = store.save(data);
        if (!saved.ok()) state.SkipWithError(saved.error().c_str());
    }
}
BENCHMARK(BM_StoreSave100Sessions)->Unit(benchmark::kMicrosecond);

void BM_StoreLoad100Sessions(benchmark::State& state) {
    TempDataHome home;
    sorvik::TimeStore store;
    if (!store.save(record_with_100_sessions()).ok()) state.SkipWithError("save failed");
    for (auto _ : state) {
        auto loaded = store.load();
        if (!loaded.ok()) state.SkipWithError(loaded.error().c_str());
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_StoreLoad100Sessions)->Unit(benchmark::kMicrosecond);

void BM_StrictRead100Sessions(benchmark::State& state) {
    const std::string text = *sorvik::to_store_json(record_with_100_sessions());
    for (auto _ : state) {
        auto parsed = sorvik::parse_local_time_data(text);
        if (!parsed.ok()) state.SkipWithError(parsed.error().c_str());
        benchmark::DoNotOptimize(parsed);
    }
    // Bytes over all iterations, so the throughput compares directly with the plain parse.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StrictRead100Sessions)->Unit(benchmark::kMicrosecond);

// The yardstick for the strict reader: nlohmann's own DOM parse of the same text.
void BM_PlainParse100Sessions(benchmark::State& state) {
    const std::string text = *sorvik::to_store_json(record_with_100_sessions());
    for (auto _ : state) {
        auto parsed = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainParse100Sessions)->Unit(benchmark::kMicrosecond);

}  // namespace
