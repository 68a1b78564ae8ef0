/*
 * Checks a time tracker through its snapshots and status text, starting either from the clock or
 * from given fields. Focus changes and activity reports are then applied to see which fields move
 * and which stay.
 */
#include "time/time_tracker.hpp"

#include <gtest/gtest.h>

#include "clock.hpp"

namespace sorvik {
namespace {

TEST(TimeTracker, StartsActiveAndFocusedAtTheStartUpSecond) {
    // Clock readings on both sides of the construction bound its stamps, so the test still holds
    // if the second changes in between.
    const std::uint64_t before = now_seconds();
    TimeTracker tracker;
    const std::uint64_t after = now_seconds();
    const TimeTrackerFields f = tracker.snapshot();
    EXPECT_TRUE(f.is_active);
    EXPECT_TRUE(f.is_focused);
    EXPECT_GE(f.session_start, before);
    EXPECT_LE(f.last_activity, after);
    // With the two bounds above, this order places both stamps between before and after.
    EXPECT_LE(f.session_start, f.last_activity);
    EXPECT_EQ(f.total_time, 0u);
}

TEST(TimeTracker, StatusTextHasTheExactForm) {
    TimeTracker tracker({.is_active = true,
                         .is_focused = true,
                         .session_start = 1700000000,
                         .total_time = 0,
                         .last_activity = 1700000042});
    EXPECT_EQ(get_time_tracking_status(tracker),
              "Active: true, Focused: true, Session Start: 1700000000, Total Time: 0s, "
              "Last Activity: 1700000042");
    // Losing focus is not activity: the last activity must stay at 1700000042.
    tracker.set_focus(false);
    EXPECT_EQ(get_time_tracking_status(tracker),
              "Active: false, Focused: false, Session Start: 1700000000, Total Time: 0s, "
              "Last Activity: 1700000042");
}

TEST(TimeTracker, FocusMovesBothFlagsAndActivityMovesOnlyLastActivity) {
    TimeTracker tracker({.is_active = true,
                         .is_focused = true,
                         .session_start = 100,
                         .total_time = 0,
                         .last_activity = 100});
    bool ran_under_lock = false;
    tracker.set_focus(false, [&] { ran_under_lock = true; });
    EXPECT_TRUE(ran_under_lock);
    tracker.report_activity();  // counts while unfocused too
    TimeTrackerFields f = tracker.snapshot();
    EXPECT_FALSE(f.is_active);
    EXPECT_FALSE(f.is_focused);
    EXPECT_FALSE(tracker.active_and_focused());
    // The tracker began at 100, so only a fresh stamp passes; the one second of slack covers a
    // tick since the report.
    EXPECT_GE(f.last_activity, now_seconds() - 1);
    EXPECT_EQ(f.session_start, 100u);
    EXPECT_EQ(f.total_time, 0u);

    // Regaining focus resumes the same session, so its start stays 100.
    tracker.set_focus(true);
    f = tracker.snapshot();
    EXPECT_TRUE(f.is_active && f.is_focused);
    EXPECT_TRUE(tracker.active_and_focused());
    EXPECT_EQ(f.session_start, 100u);
}

}  // namespace
}  // namespace sorvik
