// The reactions to the main window's events and to its page events.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/inject_device_info.hpp"
#include "run_flag.hpp"
#include "shell/shell.hpp"
#include "time/time_tracker.hpp"

namespace sorvik {

inline constexpr std::string_view kFocusGainedScript =
    "window.dispatchEvent(new Event('tauriWindowFocused'));";
inline constexpr std::string_view kFocusLostScript =
    "window.dispatchEvent(new Event('tauriWindowBlurred'));";
inline constexpr std::string_view kCloseRequestedScript =
    "window.dispatchEvent(new Event('tauriWindowClosing'));";

struct WindowEventWiring {
    // Weak: the window keeps this handler, and a strong handle here would keep the window forever.
    std::weak_ptr<shell::Window> window;
    DeviceInjection injection;
    std::shared_ptr<TimeTracker> tracker;
    RunFlag running;
    std::chrono::milliseconds close_wait{500};
};

// Resized and moved re-apply the device-info script; focus changes set the tracker's flags and
// tell the page under the tracker's lock; a close request tells the page, keeps the window open
// for `close_wait` with the event loop running (the page's closing save still gets through), then
// clears the run flag and lets the window close.
std::function<void(const shell::WindowEvent&)> window_event_handler(WindowEventWiring wiring);

// "navigation-changed": re-apply the device-info script; the payload is not read.
std::function<void(std::string)> navigation_listener(std::weak_ptr<shell::Window> window,
                                                     DeviceInjection injection);

// "user-activity": the tracker's last activity moves.
std::function<void(std::string)> activity_listener(std::shared_ptr<TimeTracker> tracker);

}  // namespace sorvik
