#include "app/setup_hook.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "app/device_record.hpp"
#include "app/floating_nav.hpp"
#include "app/inject_device_info.hpp"
#include "app/page_recovery.hpp"
#include "app/page_scripts.hpp"
#include "app/platform_page_time.hpp"
#include "app/platform_page_time_settings.hpp"
#include "app/reinjection_loop.hpp"
#include "app/unreachable_page.hpp"
#include "app/window_events.hpp"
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

void run_setup_hook(SetupHook hook, shell::WindowFinder& windows, AppState& state) {
    // Every step works on the main window; without it there is no client to set up.
    std::shared_ptr<shell::Window> window = windows.find_window(config::kMainWindowLabel);
    if (!window) fatal("Failed to get main window");

    // Not above other windows, decorated, in the taskbar; a refusal changes nothing for the client.
    (void)window->set_always_on_top(false);
    (void)window->set_decorations(true);
    (void)window->set_skip_taskbar(false);

    // A page whose process ends is loaded again, or the learner told: from the first page on,
    // whose process can end as well as any other's.
    recover_ended_pages(window);
    // A page the network or an untrusted certificate keeps from loading: the program's notice,
    // with "Try again", instead of the engine's bare text.
    explain_unreachable_pages(window);

    // The device record, built to completion while the main thread waits, before the page's first
    // command, unless the program built it before the window opened so that the engine had it for
    // the first request.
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

    // The record, for the commands to hand out, and on standard output.
    state.set_device_info(device);
    log_line("Device Info: " + debug_text(device));

    // The identity in the page shown now; the events below and the re-injection keep it there.
    const DeviceInjection injection{device, hook.base_url};
    (void)inject_device_info(*window, injection);

    // The presence heartbeat, on a thread of its own until the run flag clears.
    std::shared_ptr<TimeTracker> tracker = state.time_tracker;
    start_thread(
        "heartbeat",
        [loop = HeartbeatLoop{
             hook.base_url, device, tracker, hook.running, hook.heartbeat_interval, {}}]() mutable {
            run_heartbeat_loop(std::move(loop));
        });

    // Moves and resizes bring the identity back, focus changes reach the tracker and the page, and
    // a close request gives the page time for its closing save.
    window->on_window_event(
        window_event_handler({window, injection, tracker, hook.running, hook.close_wait}));

    // The way back to the dashboard, in every platform page as it finishes loading: a script
    // left in the dashboard's own document would never reach the page that replaces it.
    window->on_page_loaded(
        floating_nav_listener(window, hook.base_url, std::move(hook.floating_nav_script)));

    // The flag that tells the page it runs in the program (without it the client cannot go on)
    // and the monitor that reports the page's own navigations (best effort).
    if (auto flagged = window->evaluate_script(std::string(app_flag_script())); !flagged)
        fatal("Failed to set the application flag: " + flagged.error());
    (void)window->evaluate_script(std::string(navigation_monitor_script()));

    // What the page reports: a navigation brings the identity back, activity keeps the learner
    // counted as active.
    window->listen("navigation-changed", navigation_listener(window, injection));
    window->listen("user-activity", activity_listener(tracker));

    // Learning time while platform pages are shown, through the dashboard's store.
    if (hook.record_platform_time)
        record_platform_page_time(*window,
                                  platform_page_time_settings(hook.base_url, device, state));

    // The identity again at a steady pace, in whatever document the window shows by then.
    start_thread("re-injection", [loop = ReinjectionLoop{window, injection, hook.running,
                                                         hook.reinject_interval}]() mutable {
        run_reinjection_loop(std::move(loop));
    });
}

}  // namespace

}  // namespace sorvik
