/*
 * Feeds single window events to the handler and then looks at the three things it can change: the
 * scripts the fake window collected, the tracker's two flags and the run flag. The test shares the
 * tracker and the run flag with the handler, so it can read them as soon as the call returns. Each
 * table row gets fresh objects, so one reaction can't hide behind another.
 */
#include <gtest/gtest.h>

#include "app/page_scripts.hpp"
#include "app/window_events.hpp"
#include "shell/local_origin.hpp"
#include "support/fake_window.hpp"

namespace sorvik {
namespace {

using namespace std::chrono_literals;
using shell::WindowEventKind;

TEST(WindowEvents, EachEventKindHasItsReaction) {
    const DeviceInjection injection{{"dev", "desktop", "OS", "1.0.0"}, "https://learn.example"};
    // The expected script names both origins, the local one and the site's, so a handler that sent
    // the device record for just one of them would fail here.
    const std::string device_script =
        device_info_script(injection.device, {std::string(shell::kLocalOrigin), "https://learn.example"});
    struct Case {
        WindowEventKind kind;
        std::vector<std::string> scripts;
        // Starting from false shows that Focused sets both flags, and that the other rows don't
        // set either by accident.
        bool focused;  // both flags afterwards, from a tracker that starts with both false
        bool running;
    };
    const Case cases[] = {
        {WindowEventKind::Resized, {device_script}, false, true},
        {WindowEventKind::Moved, {device_script}, false, true},
        {WindowEventKind::Focused, {std::string(kFocusGainedScript)}, true, true},
        {WindowEventKind::Blurred, {std::string(kFocusLostScript)}, false, true},
        {WindowEventKind::CloseRequested, {std::string(kCloseRequestedScript)}, false, false},
        // The page recovery's to answer (page_recovery_test.cpp): nothing here.
        {WindowEventKind::PageProcessEnded, {}, false, true},
        // The notice's (unreachable_page_test.cpp).
        {WindowEventKind::LoadFailed, {}, false, true},
        {WindowEventKind::Other, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        auto window = std::make_shared<test::FakeWindow>();
        auto tracker = std::make_shared<TimeTracker>(
            TimeTrackerFields{.is_active = false, .is_focused = false});
        RunFlag running = make_run_flag();
        auto handler = window_event_handler({window, injection, tracker, running, 1ms});
        handler({c.kind});
        EXPECT_EQ(window->scripts(), c.scripts);
        EXPECT_EQ(tracker->snapshot().is_focused, c.focused);
        EXPECT_EQ(tracker->snapshot().is_active, c.focused);
        EXPECT_EQ(running->load(), c.running);
    }
}

// Window errors must not stop the bookkeeping: if the refused close script ended the handler
// early, running would stay true after the close request.
TEST(WindowEvents, ARefusedScriptStillChangesTheFlags) {
    auto window = std::make_shared<test::FakeWindow>();
    window->refuse_with("gone");
    auto tracker = std::make_shared<TimeTracker>(TimeTrackerFields{});
    RunFlag running = make_run_flag();
    auto handler = window_event_handler({window, {}, tracker, running, 1ms});
    handler({WindowEventKind::Blurred});
    EXPECT_FALSE(tracker->snapshot().is_focused);
    handler({WindowEventKind::CloseRequested});
    EXPECT_FALSE(running->load());
}

}  // namespace
}  // namespace sorvik
