/*
 * Guards the window's activity state with one mutex, so events that write it and callers that
 * copy, test or print it see whole updates.
 */
#include "time/time_tracker.hpp"

#include "clock.hpp"

namespace sorvik {

// Takes no lock, since no other thread can reach the object yet.
TimeTracker::TimeTracker() {
    fields_.session_start = now_seconds();
    fields_.last_activity = now_seconds();
}

void TimeTracker::report_activity() {
    const std::uint64_t now = now_seconds();
    std::lock_guard lock(mutex_);
    fields_.last_activity = now;
}

// Must not be called from set_focus's callback, which already holds this non-recursive mutex.
TimeTrackerFields TimeTracker::snapshot() const {
    std::lock_guard lock(mutex_);
    return fields_;
}

bool TimeTracker::active_and_focused() const {
    std::lock_guard lock(mutex_);
    return fields_.is_active && fields_.is_focused;
}

// Holds the lock throughout, so all five values belong to one moment.
std::string TimeTracker::status_text() const {
    std::lock_guard lock(mutex_);
    auto flag = [](bool b) { return b ? "true" : "false"; };
    std::string text = "Active: ";
    text += flag(fields_.is_active);
    text += ", Focused: ";
    text += flag(fields_.is_focused);
    text += ", Session Start: " + std::to_string(fields_.session_start);
    text += ", Total Time: " + std::to_string(fields_.total_time);
    text += "s, Last Activity: " + std::to_string(fields_.last_activity);
    return text;
}

std::string get_time_tracking_status(const TimeTracker& tracker) { return tracker.status_text(); }

}  // namespace sorvik
