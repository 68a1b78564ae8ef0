// The one routine the shell calls when the main window exists: it turns the window into the
// client (device record, heartbeat, window and page events, page scripts, re-injection).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "app_state.hpp"
#include "device/device_info.hpp"
#include "run_flag.hpp"
#include "shell/shell.hpp"
#include "sorvik/build_config.hpp"

namespace sorvik {

struct SetupHook {
    std::string base_url;  // the platform base URL, this hook's own copy
    RunFlag running;
    std::chrono::milliseconds heartbeat_interval = config::kHeartbeatInterval;
    std::chrono::milliseconds reinject_interval = config::kReinjectInterval;
    std::chrono::milliseconds close_wait{500};
    // Evaluated in every page of the platform's origin once it has loaded; none when empty.
    std::string floating_nav_script{};
    // Learning time on platform pages, recorded by the program; off for dashboard time only.
    bool record_platform_time = config::kRecordPlatformTime;
    // The steps from the device record on wait for the first page's first paint, at most this long.
    std::chrono::milliseconds first_paint_wait{1000};
    // The record prepare_device_record() built before the window loaded anything, when the engine
    // was given the identity then; the hook prepares it itself when there is none.
    std::optional<DeviceInfo> device{};
};

// Runs the steps in order on the main thread. What must come before the page's first command (the
// clean-up of interrupted writes, with the device record when the program has not built it yet) and
// the window settings run at once; the rest, in the same order, once the first page has been drawn,
// so that the learner sees it without waiting for them. A failure it does not ignore is fatal: one
// line on standard error and the process ends.
void run_setup_hook(SetupHook hook, shell::WindowFinder& windows, AppState& state);

}  // namespace sorvik
