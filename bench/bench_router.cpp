// A page call's round trip through the router and the worker pool, without the webview: what the
// native side adds to every command.
#include <benchmark/benchmark.h>

#include <future>

#include "command_router.hpp"

namespace sorvik {
namespace {

class NoWindows : public shell::WindowFinder {
  public:
    std::shared_ptr<shell::Window> find_window(std::string_view) override { return nullptr; }
};

void BM_RouterRoundTripTrackingStatus(benchmark::State& bench) {
    AppState state("https://learn.sorvik.example");
    NoWindows windows;
    CommandRouter router(state, windows);
    for (auto _ : bench) {
        std::promise<Result<std::string>> answer;
        router.route("get_time_tracking_status", nlohmann::json::object(),
                     [&answer](Result<std::string> r) { answer.set_value(std::move(r)); });
        auto result = answer.get_future().get();
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_RouterRoundTripTrackingStatus)->UseRealTime();

}  // namespace
}  // namespace sorvik
