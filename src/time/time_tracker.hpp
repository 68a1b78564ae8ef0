// The in-memory learning-time tracker: focus and activity of the main window. It is never stored;
// every run starts afresh.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace sorvik {

struct TimeTrackerFields {
    bool is_active = true;
    bool is_focused = true;
    std::uint64_t session_start = 0;
    std::uint64_t total_time = 0;
    std::uint64_t last_activity = 0;
};

class TimeTracker {
public:
    // Start-up values: active and focused, the clock read first for session_start, then for
    // last_activity.
    TimeTracker();
    explicit TimeTracker(TimeTrackerFields initial) : fields_(initial) {}

    // A "user-activity" page event: only last_activity moves, whatever the flags.
    void report_activity();

    // Focus gained or lost: both flags follow. `while_locked` runs under the tracker's lock so that
    // the page hears of focus changes in the order they happened.
    template <typename Fn>
    void set_focus(bool focused, Fn&& while_locked) {
        std::lock_guard lock(mutex_);
        fields_.is_focused = focused;
        fields_.is_active = focused;
        while_locked();
    }
    void set_focus(bool focused) {
        set_focus(focused, [] {});
    }

    TimeTrackerFields snapshot() const;
    bool active_and_focused() const;

    // "Active: {}, Focused: {}, Session Start: {}, Total Time: {}s, Last Activity: {}"
    std::string status_text() const;

private:
    mutable std::mutex mutex_;
    TimeTrackerFields fields_;
};

// The page command of the same name.
std::string get_time_tracking_status(const TimeTracker& tracker);

}  // namespace sorvik
