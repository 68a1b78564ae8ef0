// Page events and window events through the real shell: the navigation monitor, user activity,
// focus changes and the close request, with the client's own handlers installed.
#include <gtest/gtest.h>

#include "app/page_scripts.hpp"
#include "app/window_events.hpp"
#include "support/temp_home.hpp"

#include "shell_harness.hpp"

namespace sorvik::test {
namespace {

// Drives a real window through ShellHarness and checks what reaches the program's listeners, the
// shared TimeTracker and the page's own record in window.seen. PageEventsTest lets each test
// install just the listeners it needs, while WindowEventsTest adds the window event handler, which
// is given the tracker and the harness's run flag. A test acts, gives the main loop time through
// pump or wait_until, and then reads the counters, flags or page state.
const DeviceInfo kDevice{"dev-events", "desktop", "TestOS", "1.0.0"};

// A page of the program's own origin that supplies the object the page scripts emit through.
const char* kEventPage = R"(<!doctype html><body>events<script>
window.__tauri__ = { event: { emit: (e, p) => window.sorvik.emit(e, p) } };
window.seen = [];
for (const name of ['tauriWindowFocused', 'tauriWindowBlurred', 'tauriWindowClosing'])
    window.addEventListener(name, () => window.seen.push(name));
window.addEventListener('tauriWindowClosing', () => {
    window.sorvik.emit('closing-seen', {});
    window.sorvik.invoke('save_local_time_data', {timeData: {device_id: 'page-dev', sessions: [],
        last_sync: 1, total_unsync_time: 0}});
});
</script></body>)";

class PageEventsTest : public TempHomeTest {
  protected:
    void SetUp() override {
        harness_ = std::make_unique<ShellHarness>(
            HarnessOptions{.local_pages = {{"/index.html", kEventPage}}});
        ASSERT_TRUE(harness_->start());
        window_ = harness_->window();
    }

    // Collects the payloads of one page event.
    std::shared_ptr<std::vector<std::string>> collect(const std::string& event) {
        // The listener holds its own reference to the vector, so a late report still has somewhere
        // to go after the test's local pointer is gone.
        auto payloads = std::make_shared<std::vector<std::string>>();
        window_->listen(event, [payloads](std::string p) { payloads->push_back(std::move(p)); });
        return payloads;
    }

    // A failed script is recorded without ending the test, and whatever value came back is still
    // returned.
    nlohmann::json page(const std::string& body) {
        const ScriptResult r = harness_->run(body);
        EXPECT_TRUE(r.ok) << r.error;
        return r.value;
    }

    std::unique_ptr<ShellHarness> harness_;
    // Keeps the window object usable after the window has closed, when the close test still calls
    // alive() and evaluate_script() on it.
    std::shared_ptr<shell::gtk::WebViewWindow> window_;
    std::shared_ptr<TimeTracker> tracker_ = std::make_shared<TimeTracker>(TimeTrackerFields{});
};

TEST_F(PageEventsTest, NavigationMonitorReportsAsItsPollAndWrappersDo) {
    auto navigations = collect("navigation-changed");
    // The listener the client installs: it brings the identity back on every report.
    window_->listen("navigation-changed",
                    navigation_listener(window_, {kDevice, harness_->platform_origin()}));
    ASSERT_TRUE(window_->evaluate_script(std::string(navigation_monitor_script())).ok());
    // Installing the monitor must not count as a navigation: the address it starts at brings no
    // report.
    harness_->pump(250ms);
    ASSERT_TRUE(navigations->empty());

    struct Case {
        const char* action;
        std::size_t reports;
    };
    // The counts follow from two sources. pushState goes through a wrapper and also changes the
    // address, so the poll reports it again; replaceState with the same address gives the poll
    // nothing new; a hash change calls no wrapper.
    const Case cases[] = {
        {"history.pushState({}, '', '/index.html?step=1');", 2},  // wrapper, then the poll
        {"history.replaceState({}, '', location.href);", 1},      // wrapper only
        {"location.hash = 'part';", 1},                           // poll only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        navigations->clear();
        page(c.action);
        // The pause has to outlast the monitor's poll, or the second report of pushState would be
        // missed or be counted in the next case.
        harness_->pump(400ms);
        ASSERT_EQ(navigations->size(), c.reports);
        const std::string url = page("return location.href");
        for (const std::string& payload : *navigations)
            EXPECT_EQ(nlohmann::json::parse(payload), nlohmann::json({{"url", url}}));
    }
    EXPECT_EQ(page("return sessionStorage.getItem('tauri_device_id')"), kDevice.device_id);
}

TEST_F(PageEventsTest, UserActivityMovesTheTrackersLastActivity) {
    window_->listen("user-activity", activity_listener(tracker_));
    ASSERT_TRUE(inject_device_info(*window_, {kDevice, harness_->platform_origin()}).ok());
    harness_->pump(100ms);
    // A scripted click is enough on this path, unlike the one behind on_user_input, which must
    // ignore such events.
    page("document.dispatchEvent(new Event('click'));");
    ASSERT_TRUE(harness_->wait_until([&] { return tracker_->snapshot().last_activity > 0; }, 2s));
    // Activity alone changes no flag.
    EXPECT_EQ(tracker_->snapshot().is_focused, TimeTrackerFields{}.is_focused);
    EXPECT_EQ(tracker_->snapshot().is_active, TimeTrackerFields{}.is_active);
}

// Learning time on platform pages is recorded from the toolkit's input alone: whatever a page
// script dispatches must never look like a learner.
TEST_F(PageEventsTest, OnlyTheToolkitsInputCountsAsTheLearners) {
    auto inputs = std::make_shared<int>(0);
    auto committed = std::make_shared<std::vector<std::string>>();
    window_->on_user_input([inputs] { ++*inputs; });
    window_->on_page_committed([committed](const std::string& uri) { committed->push_back(uri); });
    gtk_window_present(window_->gtk_window());
    ASSERT_TRUE(harness_->wait_until([&] { return gtk_window_is_active(window_->gtk_window()); },
                                     5s));
    // Whatever was counted while the window came up is dropped after this pause, so the check for
    // zero covers the page's events alone.
    harness_->pump(200ms);
    *inputs = 0;

    page(R"(for (const type of ['mousemove', 'mousedown', 'click', 'keydown', 'keypress', 'wheel'])
                document.body.dispatchEvent(new Event(type, {bubbles: true}));
            document.body.dispatchEvent(new MouseEvent('mousemove', {clientX: 5, clientY: 5}));
            document.body.dispatchEvent(new KeyboardEvent('keydown', {key: 'a'}));)");
    harness_->pump(300ms);
    EXPECT_EQ(*inputs, 0) << "a page's own events passed for input";

    // A widget has no GdkWindow until it is realized, hence the null check before events are aimed
    // at it.
    GdkWindow* view = gtk_widget_get_window(GTK_WIDGET(window_->web_view()));
    ASSERT_NE(view, nullptr);
    // The simulated press goes through the windowing system, at a point 40 by 40 within the view,
    // and so arrives as the toolkit's input.
    gdk_test_simulate_button(view, 40, 40, 1, GdkModifierType(0), GDK_BUTTON_PRESS);
    gdk_test_simulate_button(view, 40, 40, 1, GdkModifierType(0), GDK_BUTTON_RELEASE);
    EXPECT_TRUE(harness_->wait_until([&] { return *inputs > 0; }, 3s));
    // The count so far is the mark the key press has to pass.
    const int after_click = *inputs;
    gdk_test_simulate_key(view, 40, 40, GDK_KEY_a, GdkModifierType(0), GDK_KEY_PRESS);
    gdk_test_simulate_key(view, 40, 40, GDK_KEY_a, GdkModifierType(0), GDK_KEY_RELEASE);
    EXPECT_TRUE(harness_->wait_until([&] { return *inputs > after_click; }, 3s));

    // Each new document is reported once it commits, with its address.
    ASSERT_TRUE(harness_->load("sorvik://localhost/index.html?second"));
    // back() on an empty vector is undefined, so this check has to end the test first.
    ASSERT_FALSE(committed->empty());
    EXPECT_EQ(committed->back(), "sorvik://localhost/index.html?second");
}

// Start-up work waits for the first paint: it runs once, after the view has drawn the page, and
// without a draw (a view that is not shown) once the time limit has passed.
TEST_F(PageEventsTest, WorkAfterTheFirstPaintWaitsForADrawOrTheLimit) {
    auto draws = std::make_shared<int>(0);
    g_signal_connect(window_->web_view(), "draw",
                     G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer count) -> gboolean {
                         ++*static_cast<int*>(count);
                         // FALSE lets the signal go on to the view's own drawing; TRUE would stop
                         // it there.
                         return FALSE;
                     }),
                     draws.get());
    struct Run {
        int times = 0;
        // Stays at -1 until the work runs, which tells "has not run" from "ran before any draw".
        int draws_before = -1;
    };
    auto drawn = std::make_shared<Run>();
    // The 10 s limit is longer than the 5 s wait below, so work that runs promptly was released by
    // a draw and not by the limit.
    window_->after_first_paint(10s, [drawn, draws] {
        if (drawn->times++ == 0) drawn->draws_before = *draws;
    });
    ASSERT_TRUE(harness_->load("sorvik://localhost/index.html?painted"));
    ASSERT_TRUE(harness_->wait_until([&] { return drawn->times > 0; }, 5s)) << "no draw ended the wait";
    EXPECT_GE(drawn->draws_before, 1);
    harness_->pump(300ms);
    EXPECT_EQ(drawn->times, 1);

    // A hidden widget gets no draw signal, which leaves the time limit as the one thing that can
    // end the second wait.
    gtk_widget_hide(GTK_WIDGET(window_->web_view()));
    harness_->pump(100ms);
    const int draws_hidden = *draws;
    auto limited = std::make_shared<Run>();
    window_->after_first_paint(300ms, [limited, draws] {
        if (limited->times++ == 0) limited->draws_before = *draws;
    });
    ASSERT_TRUE(harness_->wait_until([&] { return limited->times > 0; }, 3s));
    // An equal count means nothing was drawn between hiding and running: with 7 draws at the
    // hiding, the work must also have seen 7.
    EXPECT_EQ(limited->draws_before, draws_hidden);
    harness_->pump(200ms);
    EXPECT_EQ(limited->times, 1);
    gtk_widget_show(GTK_WIDGET(window_->web_view()));
    // The signal was given the counter's raw pointer, and the same pointer finds the handler again
    // here.
    g_signal_handlers_disconnect_by_data(window_->web_view(), draws.get());
}

class WindowEventsTest : public PageEventsTest {
  protected:
    void SetUp() override {
        // The base has to run first, since the handler below is built from the window and harness
        // it creates.
        PageEventsTest::SetUp();
        window_->on_window_event(window_event_handler(
            {window_, {kDevice, harness_->platform_origin()}, tracker_, harness_->running()}));
    }

    bool has_focus() { return gtk_window_is_active(window_->gtk_window()); }
};

TEST_F(WindowEventsTest, FocusChangesTellThePageAndSetBothFlags) {
    gtk_window_present(window_->gtk_window());
    ASSERT_TRUE(harness_->wait_until([&] { return has_focus(); }, 5s));
    ASSERT_TRUE(harness_->wait_until([&] { return tracker_->active_and_focused(); }, 2s));

    // A second top-level window takes the focus away, so the blur comes from a real change of
    // active window.
    GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show_all(other);
    gtk_window_present(GTK_WINDOW(other));
    ASSERT_TRUE(harness_->wait_until([&] { return !has_focus(); }, 5s));
    harness_->pump(200ms);
    EXPECT_FALSE(tracker_->snapshot().is_focused);
    EXPECT_FALSE(tracker_->snapshot().is_active);

    gtk_widget_destroy(other);
    gtk_window_present(window_->gtk_window());
    ASSERT_TRUE(harness_->wait_until([&] { return has_focus(); }, 5s));
    harness_->pump(200ms);
    EXPECT_TRUE(tracker_->snapshot().is_focused);
    EXPECT_TRUE(tracker_->snapshot().is_active);
    const nlohmann::json seen = page("return window.seen");
    // Also keeps the index below from wrapping: the size is unsigned, and 1 - 2 would be a huge
    // number.
    ASSERT_GE(seen.size(), 2u);
    // Only the last two entries are fixed, since the first presentation may have added its own.
    // With Focused, Blurred, Focused, indexes 1 and 2 are compared.
    EXPECT_EQ(seen[seen.size() - 2], "tauriWindowBlurred");
    EXPECT_EQ(seen[seen.size() - 1], "tauriWindowFocused");
}

TEST_F(WindowEventsTest, MovingOrResizingBringsTheIdentityBack) {
    // A maximised window keeps the place and size it was given, so it is restored before it is
    // moved or resized.
    gtk_window_unmaximize(window_->gtk_window());
    harness_->pump(300ms);
    const std::function<void()> actions[] = {
        [&] { gtk_window_move(window_->gtk_window(), 40, 30); },
        [&] { gtk_window_resize(window_->gtk_window(), 1500, 900); },
    };
    for (const auto& act : actions) {
        // With the storage emptied before each action, an identity left by an earlier step cannot
        // satisfy the wait.
        page("sessionStorage.clear();");
        act();
        EXPECT_TRUE(harness_->wait_until(
            [&] {
                // Uses run() and not page(), so a script that fails during the polling just counts
                // as "not yet" and records no failure.
                return harness_->run("return sessionStorage.getItem('tauri_device_id')").value ==
                       kDevice.device_id;
            },
            3s));
    }
}

TEST_F(WindowEventsTest, CloseTellsThePageWaitsForItsSaveThenClearsTheFlagAndCloses) {
    bool running_when_page_heard = false;
    // Samples the run flag at the moment the page answers the closing event, to show that the flag
    // is cleared only after the page was told.
    window_->listen("closing-seen",
                    [&](std::string) { running_when_page_heard = harness_->running()->load(); });
    const auto asked = std::chrono::steady_clock::now();
    gtk_window_close(window_->gtk_window());
    // Further requests while the first is honoured change nothing, the system's or the program's.
    gtk_window_close(window_->gtk_window());
    harness_->pump(100ms);  // GTK hands the requests over from its idle queue
    int second_continuations = 0;
    // The first close is still waiting, so this continuation must be dropped. If it were honoured,
    // it would run about 150 ms after the request, well inside the 500 ms checked below, and raise
    // the counter.
    window_->delay_close(50ms, [&] { ++second_continuations; });
    ASSERT_TRUE(harness_->wait_until([&] { return !window_->alive(); }, 5s));
    EXPECT_EQ(second_continuations, 0);
    const auto closed = std::chrono::steady_clock::now();

    EXPECT_TRUE(running_when_page_heard);
    EXPECT_FALSE(harness_->running()->load());
    EXPECT_GE(closed - asked, 500ms);
    // The page's closing save reached the program while the window waited.
    EXPECT_TRUE(std::filesystem::exists(home_.data_dir() / "time_data.json"));
    EXPECT_EQ(harness_->shell().find_window("main"), nullptr);
    // The fixture still holds the object, and a script asked of the closed window must come back
    // as an error.
    EXPECT_FALSE(window_->evaluate_script("1").ok());
}

}  // namespace
}  // namespace sorvik::test
