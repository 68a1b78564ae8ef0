#include "app/setup_hook.hpp"

#include <system_error>
#include <thread>

#include "app/floating_nav.hpp"
#include "app/page_recovery.hpp"
#include "app/page_scripts.hpp"
#include "app/platform_page_time.hpp"
#include "app/reinjection_loop.hpp"
#include "app/window_events.hpp"
#include "data_dir.hpp"
#include "device/heartbeat.hpp"
#include "fatal.hpp"
#include "log.hpp"

namespace sorvik {
namespace {

template <typename Fn>
void start_thread(std::string_view what, Fn&& body) {
    try {
        std::thread(std::forward<Fn>(body)).detach();
    } catch (const std::system_error& e) {
        fatal("Failed to start the " + std::string(what) + " thread: " + e.what());
    }
}

void run_after_first_paint(SetupHook hook, std::shared_ptr<shell::Window> window, AppState& state);

}  // namespace

DeviceInfo prepare_device_record() {
    // Nothing of this run has written to the data folder yet. This runs on the main thread, which
    // dispatches the page's commands, before the first of them (before the window opens, or in the
    // setup hook), and the platform-page recorder starts later. A second start that hands over to
    // the running client never gets here.
    if (const auto folder = app_data_dir()) {
        if (const std::size_t removed = remove_interrupted_writes(*folder); removed > 0)
            log_line("Files left by interrupted writes removed: " + std::to_string(removed));
    }
    return build_device_info();
}

void run_setup_hook(SetupHook hook, shell::WindowFinder& windows, AppState& state) {
    // 1. The main window.
    std::shared_ptr<shell::Window> window = windows.find_window(config::kMainWindowLabel);
    if (!window) fatal("Failed to get main window");

    // 2. Window settings; a refusal changes nothing for the client.
    (void)window->set_always_on_top(false);
    (void)window->set_decorations(true);
    (void)window->set_skip_taskbar(false);

    // A page whose process ends is loaded again, or the learner told: from the first page on,
    // whose process can end as well as any other's.
    recover_ended_pages(window);

    // 3. The device record, built to completion while the main thread waits, before
    // the page's first command, unless the program built it before the window opened so that the
    // engine had it for the first request.
    if (!hook.device) hook.device = prepare_device_record();

    // The rest can wait until the learner sees the first page; `state` outlives the event loop.
    const auto wait = hook.first_paint_wait;
    window->after_first_paint(wait, [hook = std::move(hook), window, &state]() mutable {
        run_after_first_paint(std::move(hook), std::move(window), state);
    });
}

namespace {

void run_after_first_paint(SetupHook hook, std::shared_ptr<shell::Window> window, AppState& state) {
    const DeviceInfo device = *hook.device;

    // 4. Stored and reported.
    state.set_device_info(device);
    log_line("Device Info: " + debug_text(device));

    // 5. The identity for the first page.
    const DeviceInjection injection{device, hook.base_url};
    (void)inject_device_info(*window, injection);

    // 6, 7. The heartbeat.
    std::shared_ptr<TimeTracker> tracker = state.time_tracker;
    start_thread(
        "heartbeat",
        [loop = HeartbeatLoop{
             hook.base_url, device, tracker, hook.running, hook.heartbeat_interval, {}}]() mutable {
            run_heartbeat_loop(std::move(loop));
        });

    // 8. Window events.
    window->on_window_event(
        window_event_handler({window, injection, tracker, hook.running, hook.close_wait}));

    // The way back to the dashboard, in every platform page as it finishes loading: a script
    // left in the dashboard's own document would never reach the page that replaces it.
    window->on_page_loaded(
        floating_nav_listener(window, hook.base_url, std::move(hook.floating_nav_script)));

    // 9, 10. The application flag (required) and the navigation monitor (best effort).
    if (auto flagged = window->evaluate_script(std::string(app_flag_script())); !flagged)
        fatal("Failed to set the application flag: " + flagged.error());
    (void)window->evaluate_script(std::string(navigation_monitor_script()));

    // 11, 12. Page events.
    window->listen("navigation-changed", navigation_listener(window, injection));
    window->listen("user-activity", activity_listener(tracker));

    // Learning time while platform pages are shown, through the dashboard's store.
    if (hook.record_platform_time) {
        const auto seconds = [](std::chrono::seconds s) {
            return static_cast<std::uint64_t>(s.count());
        };
        PlatformPageTime recording;
        recording.store = state.time_store;
        recording.target = {hook.base_url, device, state.http_limits};
        recording.times.inactivity_timeout = seconds(config::kInactivityTimeout);
        recording.times.save_interval = seconds(config::kSaveInterval);
        recording.times.sync_check_interval = seconds(config::kSyncCheckInterval);
        recording.min_sync_time = seconds(config::kMinSyncTime);
        record_platform_page_time(*window, std::move(recording));
    }

    // 13. Re-injection.
    start_thread("re-injection", [loop = ReinjectionLoop{window, injection, hook.running,
                                                         hook.reinject_interval}]() mutable {
        run_reinjection_loop(std::move(loop));
    });
}

}  // namespace

}  // namespace sorvik
