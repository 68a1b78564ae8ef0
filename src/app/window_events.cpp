/*
 * Builds the callbacks that tie the main window to its page, the time tracker and the run flag.
 * Those that need the window hold it weakly and lock it per call, so an event arriving after the
 * window is gone does nothing. Results of scripts and injections are dropped: a page that cannot
 * take one does not stop the handling.
 */
#include "app/window_events.hpp"

namespace sorvik {

std::function<void(const shell::WindowEvent&)> window_event_handler(WindowEventWiring wiring) {
    return [wiring = std::move(wiring)](const shell::WindowEvent& event) {
        auto window = wiring.window.lock();
        if (!window) return;
        switch (event.kind) {
            case shell::WindowEventKind::Resized:
            case shell::WindowEventKind::Moved:
                (void)inject_device_info(*window, wiring.injection);
                break;
            case shell::WindowEventKind::Focused:
                // Under the lock, so the page hears of focus changes in the order they happened.
                wiring.tracker->set_focus(
                    true, [&] { (void)window->evaluate_script(std::string(kFocusGainedScript)); });
                break;
            case shell::WindowEventKind::Blurred:
                wiring.tracker->set_focus(
                    false, [&] { (void)window->evaluate_script(std::string(kFocusLostScript)); });
                break;
            case shell::WindowEventKind::CloseRequested:
                (void)window->evaluate_script(std::string(kCloseRequestedScript));
                // The script above goes first, so the page can begin its save while the close is
                // held back, 500 ms by default. The callback copies the run flag alone, so it
                // needs neither this handler nor the window to exist when it fires.
                window->delay_close(wiring.close_wait,
                                    [running = wiring.running] { running->store(false); });
                break;
            // Listed by name instead of under a default, so that a compiler can warn when a new
            // kind is not handled here.
            case shell::WindowEventKind::PageProcessEnded:  // the page recovery's (page_recovery.hpp)
            case shell::WindowEventKind::LoadFailed:  // the notice's (unreachable_page.hpp)
            case shell::WindowEventKind::Other:
                break;
        }
    };
}

std::function<void(std::string)> navigation_listener(std::weak_ptr<shell::Window> window,
                                                     DeviceInjection injection) {
    return [window = std::move(window), injection = std::move(injection)](std::string) {
        if (auto target = window.lock()) (void)inject_device_info(*target, injection);
    };
}

std::function<void(std::string)> activity_listener(std::shared_ptr<TimeTracker> tracker) {
    return [tracker = std::move(tracker)](std::string) { tracker->report_activity(); };
}

}  // namespace sorvik
