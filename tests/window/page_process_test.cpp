// The web process of the window's page ended from outside (SIGKILL, as the kernel's out-of-memory
// killer or a crash ends it), with the program's answer installed as the setup hook installs it:
// a new process shows the same page, which answers and navigates, with the identity on its first
// request; a process that keeps ending gets the notice page, whose "Reload" brings the page back;
// and a close asked for while the page is gone still goes through.
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/dashboard.hpp"
#include "app/floating_nav.hpp"
#include "app/page_recovery.hpp"
#include "app/window_events.hpp"
#include "sorvik/build_config.hpp"
#include "support/stub_server.hpp"
#include "support/temp_home.hpp"

#include "shell_harness.hpp"

namespace sorvik::test {
namespace {

const DeviceInfo kEndedDevice{"dev-ended-1", "desktop", "TestOS", "1.0.0"};

const char* kCoursesPage = R"(<!doctype html><html><head><title>Courses</title></head><body>
<h1>Courses</h1><a id="next" href="/next.html">next</a></body></html>)";

const char* kDashboardIsShown =
    "[...document.querySelectorAll('h2, h3')].some((h) => h.textContent.includes('Quick Access'))";

const std::pair<const char*, std::string> kEndedIdentityHeaders[] = {
    {"X-Device-ID", kEndedDevice.device_id},
    {"X-Device-Type", kEndedDevice.device_type},
    {"X-Device-OS", kEndedDevice.os},
    {"X-App-Version", kEndedDevice.app_version},
    {"X-Is-Tauri-App", "true"},
};

// The parent's process id from /proc/<pid>/stat; 0 when it cannot be read.
pid_t parent_process(pid_t pid, std::string* name = nullptr) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > text.size()) return 0;
    if (name) *name = text.substr(open + 1, close - open - 1);
    return static_cast<pid_t>(std::atol(text.c_str() + close + 4));  // after ") S "
}

// The web processes this test process has started, directly or through a launcher.
std::set<pid_t> web_processes() {
    std::set<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string id = entry.path().filename();
        if (id.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto pid = static_cast<pid_t>(std::stol(id));
        std::string name;
        pid_t up = parent_process(pid, &name);
        // The kernel keeps 15 characters of the name.
        if (name != std::string("WebKitWebProcess").substr(0, 15)) continue;
        for (int depth = 0; depth < 4 && up > 1; ++depth, up = parent_process(up)) {
            if (up == getpid()) {
                found.insert(pid);
                break;
            }
        }
    }
    return found;
}

class PageProcessTest : public TempHomeTest {
  protected:
    void start(HarnessOptions options) {
        options.engine_identity = kEndedDevice;
        harness_ = std::make_unique<ShellHarness>(std::move(options));
        ASSERT_TRUE(harness_->start());
        window_ = harness_->window();
        // As the setup hook installs them.
        recover_ended_pages(window_);
        window_->on_page_loaded(floating_nav_listener(window_, harness_->platform_origin(),
                                                      std::string(floating_nav_script())));
        window_->on_window_event([this](const shell::WindowEvent& event) {
            if (event.kind == shell::WindowEventKind::PageProcessEnded) ended_.push_back(event);
        });
    }

    nlohmann::json page(const std::string& body) {
        const ScriptResult r = harness_->run(body);
        EXPECT_TRUE(r.ok) << r.error;
        return r.value;
    }

    // Kills every web process of the window's and waits until the window has heard of it;
    // the processes killed.
    std::set<pid_t> end_web_process() {
        const std::set<pid_t> killed = web_processes();
        EXPECT_FALSE(killed.empty()) << "no web process to end";
        const std::size_t before = ended_.size();
        for (const pid_t pid : killed) kill(pid, SIGKILL);
        EXPECT_TRUE(harness_->wait_until([&] { return ended_.size() > before; }, 10s))
            << "the window never heard that its page's process ended";
        return killed;
    }

    // After an end: a load has finished since `loads_before`, in a web process that is not one of
    // `killed`.
    bool back_in_a_new_process(const std::set<pid_t>& killed, int loads_before) {
        return harness_->wait_until(
            [&] {
                if (harness_->loads_finished() <= loads_before) return false;
                for (const pid_t pid : web_processes())
                    if (!killed.count(pid)) return true;
                return false;
            },
            10s);
    }

    // Ends the page's process and waits for the page to come back; the address it came back at.
    std::string end_and_come_back() {
        const int loads = harness_->loads_finished();
        const auto killed = end_web_process();
        EXPECT_TRUE(back_in_a_new_process(killed, loads)) << "no new process showed a page";
        return page("return location.href");
    }

    void expect_identity(const RecordedRequest& request) {
        SCOPED_TRACE(request.target);
        for (const auto& [name, value] : kEndedIdentityHeaders)
            EXPECT_EQ(header_values(request, name), std::vector<std::string>{value}) << name;
    }

    StubServer platform_;
    std::unique_ptr<ShellHarness> harness_;
    std::shared_ptr<shell::gtk::WebViewWindow> window_;
    std::vector<shell::WindowEvent> ended_;
};

TEST_F(PageProcessTest, TheDashboardComesBackInANewProcessAndAnswersAndNavigates) {
    platform_.reply("/secured-courses", {200, kCoursesPage, "text/html"});
    start({.platform_origin = platform_.base_url(),
           .with_client_files = true,
           .rerouted_origin = std::string(config::kPlatformBaseUrl)});
    ASSERT_TRUE(harness_->wait_for_page(kDashboardIsShown));
    const std::string shown = page("return location.href");

    EXPECT_EQ(end_and_come_back(), shown);
    ASSERT_EQ(ended_.size(), 1u);
    EXPECT_EQ(ended_[0].process_end, shell::PageProcessEnd::Crashed);
    EXPECT_EQ(ended_[0].address, shown);
    ASSERT_TRUE(harness_->wait_for_page(kDashboardIsShown));

    // A page call is answered, and a card opens the platform with the identity.
    const nlohmann::json status =
        page("return await window.sorvik.invoke('get_time_tracking_status', {});");
    ASSERT_TRUE(status.is_string()) << status;
    EXPECT_EQ(status.get<std::string>().rfind("Active: ", 0), 0u) << status;
    page(R"([...document.querySelectorAll('.quick-card')]
              .find((c) => c.textContent.includes('All Courses')).click();)");
    ASSERT_TRUE(harness_->wait_until(
        [&] { return !platform_.requests_to("/secured-courses").empty(); }, 10s));
    expect_identity(platform_.requests_to("/secured-courses")[0]);
}

TEST_F(PageProcessTest, APlatformPageComesBackAtItsAddressWithTheIdentityAndTheCloseStillGoesThrough) {
    platform_.reply("/page.html", {200, kCoursesPage, "text/html"});
    platform_.reply("/next.html", {200, "<!doctype html><p>next</p>", "text/html"});
    start({.platform_origin = platform_.base_url(),
           .local_pages = {{"/index.html", "<!doctype html><body>dashboard</body>"}}});
    const std::string address = platform_.base_url() + "/page.html?app=true&token=1";
    ASSERT_TRUE(harness_->load(address));
    const std::size_t before = platform_.requests().size();

    EXPECT_EQ(end_and_come_back(), address);
    ASSERT_EQ(ended_.size(), 1u);
    EXPECT_EQ(ended_[0].address, address);

    // The new process's first request to the platform is the page again, with the identity.
    const auto requests = platform_.requests();
    ASSERT_GT(requests.size(), before);
    EXPECT_EQ(requests[before].target, "/page.html?app=true&token=1");
    expect_identity(requests[before]);
    // The document-start script and the floating bar are in the page again, and a link leads on.
    EXPECT_EQ(page("return sessionStorage.getItem('tauri_device_id')"), kEndedDevice.device_id);
    EXPECT_TRUE(harness_->wait_for_page("document.querySelector('#tauri-floating-nav')"));
    const int loads = harness_->loads_finished();
    page("document.getElementById('next').click();");
    ASSERT_TRUE(harness_->wait_until([&] { return harness_->loads_finished() > loads; }, 10s));
    ASSERT_EQ(platform_.requests_to("/next.html").size(), 1u);
    expect_identity(platform_.requests_to("/next.html")[0]);

    // The process ends again and the learner closes the window before any new one is up: the
    // page hears nothing, the window waits as always, then closes, and the run flag is cleared.
    auto tracker = std::make_shared<TimeTracker>(TimeTrackerFields{});
    RunFlag running = make_run_flag();
    window_->on_window_event(window_event_handler({window_, {kEndedDevice, platform_.base_url()},
                                                   tracker, running, 500ms}));
    harness_->pump(50ms);
    for (const pid_t pid : web_processes()) kill(pid, SIGKILL);
    const std::size_t ends = ended_.size();
    ASSERT_TRUE(harness_->wait_until([&] { return ended_.size() > ends; }, 10s));
    gtk_window_close(window_->gtk_window());
    EXPECT_TRUE(harness_->wait_until([&] { return !window_->alive(); }, 5s));
    EXPECT_FALSE(running->load());
}

TEST_F(PageProcessTest, AProcessThatKeepsEndingGetsTheNoticeWhoseReloadBringsThePageBack) {
    platform_.reply("/page.html", {200, kCoursesPage, "text/html"});
    start({.platform_origin = platform_.base_url(), .with_client_files = true});
    const std::string address = platform_.base_url() + "/page.html";
    ASSERT_TRUE(harness_->load(address));

    EXPECT_EQ(end_and_come_back(), address);
    EXPECT_EQ(end_and_come_back(), address);
    // The third end within the minute, this time asked for through the engine: the notice, not
    // the page, with the reason.
    const int loads_before_notice = harness_->loads_finished();
    const std::set<pid_t> ended_by_request = web_processes();
    webkit_web_view_terminate_web_process(window_->web_view());
    ASSERT_TRUE(harness_->wait_until([&] { return ended_.size() == 3; }, 10s));
    EXPECT_EQ(ended_[0].process_end, shell::PageProcessEnd::Crashed);
    EXPECT_EQ(ended_[2].process_end, shell::PageProcessEnd::Ended);
    ASSERT_TRUE(back_in_a_new_process(ended_by_request, loads_before_notice));
    EXPECT_EQ(page("return location.href"), "sorvik://localhost/page-stopped.html?reason=ended");
    ASSERT_TRUE(harness_->wait_for_page("document.getElementById('reload')"));
    EXPECT_EQ(page("return document.querySelector('h1').textContent"), "This page stopped working");
    EXPECT_EQ(page("return document.getElementById('dashboard').getAttribute('href')"),
              "/?return=true");
    harness_->pump(200ms);
    const std::filesystem::path artifacts(SORVIK_ARTIFACTS_DIR);
    std::filesystem::create_directories(artifacts);
    EXPECT_TRUE(harness_->snapshot((artifacts / "page-stopped.png").string()));

    // The learner's "Reload": the page again, in a process that works.
    const std::size_t before = platform_.requests().size();
    const int loads = harness_->loads_finished();
    page("document.getElementById('reload').click();");
    ASSERT_TRUE(harness_->wait_until([&] { return harness_->loads_finished() > loads; }, 10s));
    EXPECT_EQ(page("return location.href"), address);
    ASSERT_GT(platform_.requests().size(), before);
    expect_identity(platform_.requests()[before]);
    EXPECT_EQ(page("return document.getElementById('next').textContent"), "next");
}

}  // namespace
}  // namespace sorvik::test
