// The floating bar reaches the platform's pages and no others, and the setup hook installs it.
#include <gtest/gtest.h>

#include "app/floating_nav.hpp"
#include "app/setup_hook.hpp"
#include "support/fake_window.hpp"
#include "support/temp_home.hpp"

namespace sorvik {
namespace {

using namespace std::chrono_literals;

// The cases fix the rules: scheme and host come back in lower case, a default port goes (443 for
// https, 80 for http) while 8080 stays, and path, query and fragment are cut. What stands before
// an @ is user information, so the host is the part after it, even when the first part looks like
// the platform. An address without a host gives an empty string.
TEST(OriginOf, TakesTheOriginAPageWouldSee) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://learn.example/secured-courses?app=true", "https://learn.example"},
        {"HTTPS://Learn.Example:443/x", "https://learn.example"},
        {"http://127.0.0.1:8080#top", "http://127.0.0.1:8080"},
        {"http://127.0.0.1:80?q=1", "http://127.0.0.1"},
        {"https://learn.example@elsewhere.example/", "https://elsewhere.example"},
        {"https://user:pw@learn.example/", "https://learn.example"},
        {"https://learn.example.elsewhere.example/", "https://learn.example.elsewhere.example"},
        {"sorvik://localhost/?return=true", "sorvik://localhost"},
        {"about:blank", ""},
        {"", ""},
        {"https:///path", ""},
        {"https://user@/path", ""},
    };
    for (const auto& [uri, origin] : cases) EXPECT_EQ(origin_of(uri), origin) << uri;
}

// The platform address has capitals and a trailing slash, and its pages still match, so origins
// are compared and not text. A bare prefix test would let the bar into a longer host that begins
// with the platform's name. Scheme and port count too, so plain http and port 8443 get nothing.
TEST(FloatingNavListener, EvaluatesTheBarOnlyInPagesOfThePlatformOrigin) {
    auto window = std::make_shared<test::FakeWindow>();
    const auto listener = floating_nav_listener(window, "https://Learn.Example/", "bar();");
    const std::pair<const char*, bool> pages[] = {
        {"https://learn.example/secured-courses?app=true&token=1", true},
        {"https://learn.example:443/tauri-news?app=true", true},
        {"http://learn.example/", false},
        {"https://learn.example:8443/", false},
        {"https://learn.example@elsewhere.example/", false},
        {"https://learn.example.elsewhere.example/", false},
        {"sorvik://localhost/?return=true", false},
        {"about:blank", false},
    };
    for (const auto& [uri, gets_bar] : pages) {
        SCOPED_TRACE(uri);
        // The window's list of scripts grows over the whole loop, so each page is judged by the
        // growth its own call causes.
        const auto before = window->scripts().size();
        listener(uri);
        EXPECT_EQ(window->scripts().size() - before, gets_bar ? 1u : 0u);
    }
    for (const auto& script : window->scripts()) EXPECT_EQ(script, "bar();");
}

TEST(FloatingNavListener, ARefusalOrAClosedWindowChangesNothing) {
    auto window = std::make_shared<test::FakeWindow>();
    const auto listener = floating_nav_listener(window, "https://learn.example", "bar();");
    window->refuse_with("the window is closed");
    listener("https://learn.example/");
    window.reset();
    listener("https://learn.example/");  // the handle it held is gone: nothing to do, no crash

    auto without_script = std::make_shared<test::FakeWindow>();
    // The origin matches here, so the empty script alone is what keeps the window from being asked
    // to evaluate anything.
    floating_nav_listener(without_script, "https://learn.example", "")("https://learn.example/");
    EXPECT_TRUE(without_script->scripts().empty());
}

// A fake window that keeps the page-loaded handlers, so that a load can be played back.
class LoadingWindow : public test::FakeWindow {
  public:
    // Keeps the handler without running it, so nothing counts as loaded until the test calls
    // loaded().
    void on_page_loaded(std::function<void(const std::string&)> handler) override {
        handlers.push_back(std::move(handler));
    }
    void loaded(const std::string& uri) {
        for (const auto& handler : handlers) handler(uri);
    }
    std::vector<std::function<void(const std::string&)>> handlers;
};

TEST(FloatingNavSetup, TheHookInstallsTheBarForThePlatformItWasGiven) {
    test::TempHome home;
    RunFlag running = make_run_flag();
    AppState state{"https://learn.example"};
    test::FakeWindows windows;
    auto window = std::make_shared<LoadingWindow>();
    windows.main = window;
    SetupHook hook{"https://learn.example", running, 1h, 1h, 500ms};
    hook.floating_nav_script = "bar();";
    ::testing::internal::CaptureStdout();
    run_setup_hook(std::move(hook), windows, state);
    ::testing::internal::GetCapturedStdout();
    running->store(false);

    // One handler exactly: with two, a single load could evaluate the bar twice.
    ASSERT_EQ(window->handlers.size(), 1u);
    // The hook may have evaluated scripts of its own by now, so only the growth is checked: the
    // first load must add none and the second one, giving before + 1.
    const auto before = window->scripts().size();
    window->loaded("https://elsewhere.example/");
    window->loaded("https://learn.example/secured-courses");
    const auto scripts = window->scripts();
    ASSERT_EQ(scripts.size(), before + 1);
    EXPECT_EQ(scripts.back(), "bar();");
}

}  // namespace
}  // namespace sorvik
