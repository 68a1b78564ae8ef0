// The command router over any page arguments: every routed call is answered exactly once, whatever
// the arguments are. The first byte picks the command (or a name no command has), the rest is the
// argument text (JSON when it parses, else the text itself as a JSON string).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app_state.hpp"
#include "command_router.hpp"

namespace {

constexpr std::string_view kNames[] = {
    "get_device_info",      "validate_device", "get_time_tracking_status",
    "save_local_time_data", "load_local_time_data", "sync_time_data",
    "clear_app_cache",      "clear_local_storage",  "get_learning_history",
    "clear_learning_history", "not_a_command",
};

// No window: the commands that script the page find none, as after the window closed.
class NoWindows : public sorvik::shell::WindowFinder {
  public:
    std::shared_ptr<sorvik::shell::Window> find_window(std::string_view) override {
        return nullptr;
    }
};

struct Answers {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
};

struct Router {
    // No device record: a sync is refused at once instead of going to the network.
    sorvik::AppState state{"http://127.0.0.1:9"};
    NoWindows windows;
    sorvik::CommandRouter router{state, windows};
};

Router* router = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The store commands write into a home of the fuzzer's own.
    const auto home = std::filesystem::temp_directory_path() /
                      ("sorvik-router-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    router = new Router();  // lives as long as the fuzzer
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view name = kNames[data[0] % std::size(kNames)];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    nlohmann::json args = nlohmann::json::parse(text, nullptr, false);
    if (args.is_discarded()) args = std::string(text.begin(), text.end());

    auto answers = std::make_shared<Answers>();
    const bool routed =
        router->router.route(name, std::move(args), [answers](sorvik::Result<std::string>) {
            std::lock_guard lock(answers->mutex);
            ++answers->count;
            answers->changed.notify_all();
        });
    if (!routed) {
        if (name != "not_a_command") std::abort();
        return 0;
    }
    std::unique_lock lock(answers->mutex);
    if (!answers->changed.wait_for(lock, std::chrono::seconds(20),
                                   [&] { return answers->count > 0; }))
        std::abort();  // never answered
    // A second answer would come from the same task, right after the first.
    answers->changed.wait_for(lock, std::chrono::milliseconds(1), [&] { return answers->count > 1; });
    if (answers->count != 1) std::abort();
    return 0;
}
