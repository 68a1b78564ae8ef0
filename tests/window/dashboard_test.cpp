// The real dashboard, as the program embeds it, in the real shell: it renders, shows the device
// record, opens the platform with the device query, comes back from a platform page at once, and
// has a narrow layout. Screenshots are kept under build/<tree>/artifacts/.
#include <atomic>
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/webkitgtk/client_shell.hpp"
#include "app/floating_nav.hpp"
#include "device/device_info.hpp"
#include "log_file.hpp"
#include "platform/platform.hpp"
#include "shell/rendering_path.hpp"
#include "shell/webkitgtk/gl_renderer.hpp"
#include "sorvik/build_config.hpp"
#include "support/stub_server.hpp"
#include "support/temp_home.hpp"

#include "shell_harness.hpp"

namespace sorvik::test {
namespace {

// The page has no navigation bar of its own, so a #tauri-floating-nav found on it was added by the
// program.
const char* kPlatformPage =
    "<!doctype html><html><head><title>Courses</title></head><body><h1>Courses</h1></body></html>";

// Records, from the very start of every document, whether a loading screen was ever shown.
const char* kLoadingWatch = R"(
window.__loadingSeen = [];
new MutationObserver(() => {
    for (const screen of document.querySelectorAll('.loading-screen'))
        if (!window.__loadingSeen.includes(screen.textContent)) window.__loadingSeen.push(screen.textContent);
}).observe(document.documentElement, {childList: true, subtree: true, characterData: true});
)";

// Computes the expected signature apart from the page's own code. Three bytes form 24 bits, read
// off as four 6-bit digits: "Man" is 0x4D616E, digits 19, 22, 5, 46, so "TWFu". The casts to
// unsigned char keep bytes from 0x80 up from being sign-extended over their neighbours.
std::string base64(const std::string& in) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap round for inputs shorter than two
    // bytes.
    for (; i + 2 < in.size(); i += 3) {
        const unsigned n =
            (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        for (int shift : {18, 12, 6, 0}) out += abc[(n >> shift) & 63];
    }
    // One or two bytes may be left over; zero bits fill the last digit and '=' pads to four
    // characters. "M" gives "TQ==" and "Ma" gives "TWE=". Empty input matches neither branch and
    // gives an empty string.
    if (i + 1 == in.size()) {
        const unsigned n = (unsigned char)in[i] << 16;
        out += std::string{abc[n >> 18], abc[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        const unsigned n = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
        out += std::string{abc[n >> 18], abc[(n >> 12) & 63], abc[(n >> 6) & 63], '='};
    }
    return out;
}

// Decodes a query part as a form would: "a%3Db+c" becomes "a=b c". A plus sign inside a value
// therefore has to arrive as %2B, which matters for the base64 signature.
std::string url_decode(const std::string& in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '+') {
            // Needs two characters after the '%'; a cut-off escape such as "%4" at the end is kept
            // as it stands. std::stoi throws if no hex digit follows.
            out += ' ';
        } else if (in[i] == '%' && i + 2 < in.size()) {
            out += static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return out;
}

// The query's pairs in the order they came.
std::vector<std::pair<std::string, std::string>> query_of(const std::string& target) {
    // Splits first and decodes afterwards, so an encoded '&' or '=' stays inside its value.
    // "/x?a=1&b" gives {"a","1"} and {"b",""}; a target without '?' gives no pairs.
    std::vector<std::pair<std::string, std::string>> pairs;
    const auto q = target.find('?');
    if (q == std::string::npos) return pairs;
    std::string rest = target.substr(q + 1);
    // The <= lets an empty last part count as a pair, so a stray '&' at the end shows up in the
    // number of pairs. The last part sets `at` to size + 1, which ends the loop.
    for (std::size_t at = 0; at <= rest.size();) {
        auto end = rest.find('&', at);
        if (end == std::string::npos) end = rest.size();
        const std::string pair = rest.substr(at, end - at);
        // Only the first '=' separates name from value; later ones, such as unencoded base64
        // padding, stay in the value.
        const auto eq = pair.find('=');
        pairs.emplace_back(url_decode(pair.substr(0, eq)),
                           eq == std::string::npos ? "" : url_decode(pair.substr(eq + 1)));
        at = end + 1;
    }
    return pairs;
}

long long now_ms() {
    // Wall-clock time since the epoch, not a steady clock, because it is compared with the token
    // the page puts in its query and turned into calendar dates.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Creating a directory that already exists is no error, so each test can ask for its path without
// any setup.
std::filesystem::path artifact(const std::string& name) {
    const std::filesystem::path dir(SORVIK_ARTIFACTS_DIR);
    std::filesystem::create_directories(dir);
    return dir / name;
}

class DashboardTest : public TempHomeTest {
  protected:
    // Called by each test and not from SetUp, so that a test can first put files in the home
    // folder or choose a window size. The platform and client-file options are set here and
    // override the caller's.
    void start(HarnessOptions options = {}) {
        platform_.reply("/secured-courses", {200, kPlatformPage, "text/html"});
        options.platform_origin = platform_.base_url();
        options.with_client_files = true;
        // Requests for the real platform address are answered by the stub server, so the dashboard
        // can use its built-in address unchanged.
        options.rerouted_origin = std::string(config::kPlatformBaseUrl);
        harness_ = std::make_unique<ShellHarness>(std::move(options));
        ASSERT_TRUE(harness_->start());
        auto window = harness_->window();
        // The program's own reaction to platform pages, as the setup hook installs it.
        window->on_page_loaded(floating_nav_listener(window, platform_.base_url(),
                                                     std::string(floating_nav_script())));
        // The watch runs at the start of every top-level document from here on, and each document
        // begins with an empty list. __loadingSeen therefore speaks only for the page now showing.
        WebKitUserContentManager* content =
            webkit_web_view_get_user_content_manager(window->web_view());
        webkit_user_content_manager_add_script(
            content,
            webkit_user_script_new(kLoadingWatch, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        // The first document started before the watch existed: load it again under the watch.
        ASSERT_TRUE(harness_->load("sorvik://localhost/"));
    }

    nlohmann::json page(const std::string& body) {
        const ScriptResult r = harness_->run(body);
        // An EXPECT, since ASSERT cannot be used in a function that returns a value; after a
        // failed script the caller goes on with whatever value came back.
        EXPECT_TRUE(r.ok) << r.error;
        return r.value;
    }

    bool wait_for_page(const std::string& condition, std::chrono::milliseconds timeout = 10s) {
        return harness_->wait_for_page(condition, timeout);
    }

    static constexpr const char* kDashboardShown =
        "[...document.querySelectorAll('h2, h3')].some((h) => h.textContent.includes('Quick "
        "Access'))";
    // Shown, with "/" in the address: the dashboard replaces a return address once drawn.
    static std::string dashboard_at_root() {
        // Both halves are needed: the address alone is right before anything is drawn, and the
        // heading alone may show while the return query is still in the address.
        return "location.href === 'sorvik://localhost/' && " + std::string(kDashboardShown);
    }

    // The dashboard has drawn and its cards have finished entering.
    bool dashboard_settled() {
        // The heading has to come first: before the dashboard is drawn there may be no animations,
        // and every() is true for an empty list.
        if (!wait_for_page(kDashboardShown)) return false;
        // Entry animations end; the floating particles never do.
        return wait_for_page(R"(document.getAnimations().every((a) =>
            a.effect.getComputedTiming().iterations === Infinity || a.playState === 'finished'))");
    }

    // Declared before the harness, so it is destroyed after it and is still there while the shell
    // shuts down.
    StubServer platform_;
    std::unique_ptr<ShellHarness> harness_;
};

TEST_F(DashboardTest, RendersAndItsDevicePanelShowsTheDeviceRecord) {
    start();
    // GL on these machines is Mesa's software rasteriser: the window draws without WebKit's GL
    // compositor.
    const std::string renderer = shell::gtk::gl_renderer();
    // A precondition of the check below: on a machine with another kind of renderer the test stops
    // here and names it.
    ASSERT_EQ(shell::rendering_path_for(renderer), shell::RenderingPath::software) << renderer;
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(
                  webkit_web_view_get_settings(harness_->window()->web_view())),
              WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    ASSERT_TRUE(dashboard_settled());
    EXPECT_TRUE(harness_->snapshot(artifact("dashboard.png").string()));
    EXPECT_EQ(page("return [...document.querySelectorAll('.quick-card')].length"), 8);
    // The watch notes each different text once, so a single entry means that no other loading
    // message appeared during this start.
    EXPECT_EQ(page("return window.__loadingSeen"), nlohmann::json({"Initializing secure app..."}));

    page("document.querySelector('button[aria-label=\"Device information\"]').click();");
    ASSERT_TRUE(wait_for_page("document.querySelector('.device-table')"));
    // The record the page was given is the device's, which stays the same from call to call.
    const DeviceInfo device = build_device_info();
    // Each table row becomes a [heading, value] pair, so the comparison covers labels, values and
    // their order, and an extra row fails it.
    const nlohmann::json rows = page(R"(
        return [...document.querySelectorAll('.device-table tr')].map((tr) =>
            [tr.querySelector('th').textContent, tr.querySelector('td').textContent]);)");
    // The panel shows the type with a capital first letter, "desktop" as "Desktop". The check for
    // empty guards type[0].
    std::string type = device.device_type;
    if (!type.empty()) type[0] = static_cast<char>(std::toupper(type[0]));
    using J = nlohmann::json;
    // J::array is spelled out because nlohmann::json turns a braced list of pairs that start with
    // strings into an object, which would never equal the page's array of arrays.
    EXPECT_EQ(rows, J::array({J::array({"Device ID", device.device_id}), J::array({"Type", type}),
                              J::array({"Operating System", device.os}),
                              J::array({"App Version", device.app_version})}));
    EXPECT_EQ(page("return getComputedStyle(document.querySelector('.device-table td')).fontFamily"
                   ".includes('mono')"),
              true);
    harness_->pump(500ms);
    EXPECT_TRUE(harness_->snapshot(artifact("dashboard-device-panel.png").string()));

    // "Show Log File" has the program show the file its lines go to.
    const std::filesystem::path logs = home_.root() / "state" / "sorvik";
    // The log file is on for as long as this object lives; without one, show_log_file answers that
    // the log file is off.
    const LogToFile log_file(logs);
    // `asked` is written before `shown` is set, and the test reads it only after seeing `shown`.
    // The atomic makes that order hold even if the callback runs on another thread.
    std::atomic<bool> shown{false};
    std::filesystem::path asked;
    // Takes the place of opening a file manager: it notes the path and returns an empty Result,
    // which counts as success.
    harness_->state().show_in_file_manager = [&](const std::filesystem::path& file) -> Result<void> {
        asked = file;
        shown = true;
        return {};
    };
    page(R"([...document.querySelectorAll('.panel-button')]
            .find((b) => b.textContent.trim() === 'Show Log File').click();)");
    ASSERT_TRUE(harness_->wait_until([&] { return shown.load(); }, 5s));
    EXPECT_EQ(asked, logs / "sorvik.log");
}

// A store that cannot be read stops the recorder; the learner sees why, and the way back.
TEST_F(DashboardTest, AStoreThatCannotBeReadIsShownWithTheWayBack) {
    std::filesystem::create_directories(home_.data_dir());
    // JSON that breaks off after its first key cannot be parsed. It is written before start() so
    // that the program meets it on its first read.
    test::write_file(home_.data_dir() / "time_data.json", "{\"device_id\":");
    start();
    ASSERT_TRUE(wait_for_page(kDashboardShown));
    page("document.querySelector('button[aria-label=\"Device information\"]').click();");
    ASSERT_TRUE(wait_for_page("document.querySelector('.status-line')"));
    EXPECT_EQ(page("return document.querySelector('.status-line').textContent"),
              "\u26a0\ufe0f Time tracking initialization failed");
    harness_->pump(500ms);
    EXPECT_TRUE(harness_->snapshot(artifact("dashboard-tracking-failed.png").string()));

    // Nobody is there to answer a confirmation dialog, so window.confirm is replaced by one that
    // agrees.
    page(R"(window.confirm = () => true;
            [...document.querySelectorAll('button')]
                .find((b) => b.textContent.includes('Clear Local Storage')).click();)");
    // The "Unsaved Time" row is the sign that the panel has a tracking status to show again; the
    // status line is read only after that.
    ASSERT_TRUE(wait_for_page(R"([...document.querySelectorAll('.info-row')]
                                     .some((r) => r.textContent.includes('Unsaved Time')))"));
    EXPECT_EQ(page("return document.querySelector('.status-line').textContent"),
              "\u2705 Local storage cleared");
    EXPECT_TRUE(harness_->wait_until(
        [&] { return std::filesystem::exists(home_.data_dir() / "time_data.json"); }, 5s));
}

// "Your learning time" from the program's history and store: empty, one day, seven days with time
// waiting to upload. Screenshots of the section, empty and full.
TEST_F(DashboardTest, YourLearningTimeShowsTheHistoryAndWhatWaits) {
    const std::filesystem::path history = home_.data_dir() / "learning_history.json";
    // The history and the store count in seconds, so the milliseconds are divided by 1000.
    const auto now = static_cast<std::uint64_t>(now_ms() / 1000);
    // The local date `back` days ago, with 86,400 seconds to a day; day(0) is today.
    const auto day = [&](int back) { return *platform::local_date(now - back * 86'400ULL); };
    struct Case {
        const char* name;
        std::string history;  // empty: no file
        std::string store;    // empty: no file
        int bars_accepted, bars_waiting;
        const char* today_accepted;
    };
    // Seven days, oldest first, each 900 seconds longer than the one before: 900 for six days ago
    // up to 900 * 7 = 6300 today. That is the "1h 45m" expected below. The last entry closes
    // without a comma to keep the JSON valid.
    std::string seven = R"({"days": [)";
    for (int back = 6; back >= 0; --back)
        seven += R"({"date": ")" + day(back) + R"(", "seconds": )" + std::to_string(900 * (7 - back)) +
                 (back ? "}, " : "}");
    seven += "]}";
    // One session of 1500 seconds, equal to the unsynced total. Today's accepted time stays at
    // 6300 seconds in that case, so waiting time must not be added to it.
    const std::string waiting =
        R"({"device_id": "d", "sessions": [{"start_time": )" + std::to_string(now - 60) +
        R"(, "end_time": )" + std::to_string(now - 30) + R"(, "duration": 1500}], "last_sync": 1, "total_unsync_time": 1500})";
    // The accepted bars are counted exactly, the waiting ones as a minimum. In the middle case
    // 3900 seconds is 3600 + 300, shown as "1h 05m" with the minutes padded to two digits.
    const Case cases[] = {
        {"empty", "", "", 0, 0, "0s"},
        {"one day", R"({"days": [{"date": ")" + day(0) + R"(", "seconds": 3900}]})", "", 1, 0, "1h 05m"},
        {"seven days, some waiting", seven, waiting, 7, 1, "1h 45m"},
    };
    start();
    std::filesystem::create_directories(home_.data_dir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left behind. Removing a file that is not there only returns
        // false, so the first case passes through as well.
        std::filesystem::remove(history);
        std::filesystem::remove(home_.data_dir() / "time_data.json");
        if (!c.history.empty()) test::write_file(history, c.history);
        if (!c.store.empty()) test::write_file(home_.data_dir() / "time_data.json", c.store);
        // The files are in place before this load, so the page it draws finds them.
        ASSERT_TRUE(harness_->load("sorvik://localhost/?return=true"));
        // The table has seven rows even with no history, so the row count shows that the section
        // is drawn; the bars are then waited for separately.
        ASSERT_TRUE(wait_for_page("document.querySelectorAll('.learning-time tbody tr').length === 7"));
        ASSERT_TRUE(wait_for_page("document.querySelectorAll('.learning-time .bar-accepted').length === " +
                                  std::to_string(c.bars_accepted)));
        // The page before, leaving, may have saved a session of its own: at least these wait.
        ASSERT_TRUE(wait_for_page("document.querySelectorAll('.learning-time .bar-waiting').length >= " +
                                  std::to_string(c.bars_waiting)))
            << page("return document.querySelector('.learning-time').outerHTML");
        // The last row is today's. Its first cell is the date and its second the accepted time.
        const nlohmann::json today = page(
            "return [...document.querySelectorAll('.learning-time tbody tr:last-child > *')]"
            ".map((cell) => cell.textContent)");
        EXPECT_EQ(today[0], day(0));
        EXPECT_EQ(today[1], c.today_accepted);
        // The one-day case gets no picture; the other two are saved as "empty" for no bars and
        // "full" for seven.
        if (c.bars_accepted != 1) {
            page("window.scrollTo(0, document.documentElement.scrollHeight);");
            ASSERT_TRUE(dashboard_settled());
            harness_->pump(1s);
            EXPECT_TRUE(harness_->snapshot(
                artifact(std::string("dashboard-learning-time-") + (c.bars_accepted ? "full" : "empty") + ".png")
                    .string()));
        }
    }
    // "Clear history", confirmed: the file goes and the section is empty again.
    page("window.confirm = () => true; "
         "[...document.querySelectorAll('.learning-time button')].find((b) => "
         "b.textContent.includes('Clear history')).click();");
    ASSERT_TRUE(wait_for_page("document.querySelectorAll('.learning-time .bar-accepted').length === 0"));
    // Only the history is deleted. The store still holds time that has not been uploaded, so it
    // must survive.
    EXPECT_FALSE(std::filesystem::exists(history));
    EXPECT_TRUE(std::filesystem::exists(home_.data_dir() / "time_data.json"));
}

TEST_F(DashboardTest, AllCoursesOpensThePlatformWithTheDeviceQueryAndTheBarLeadsBack) {
    start();
    ASSERT_TRUE(wait_for_page(kDashboardShown));
    // Taken before the click and again once the request has arrived; the token the page makes in
    // between must lie within these two times.
    const long long before = now_ms();
    page(R"([...document.querySelectorAll('.quick-card')]
              .find((c) => c.textContent.includes('All Courses')).click();)");
    ASSERT_TRUE(harness_->wait_until(
        [&] { return !platform_.requests_to("/secured-courses").empty(); }, 10s));
    const long long after = now_ms();

    // The page asked for the platform base URL itself; the stand-in answered in its place.
    ASSERT_EQ(harness_->rerouted().size(), 1u);
    const std::string asked = harness_->rerouted()[0];
    // rfind with position 0 can match only at the start, so this asks whether the address begins
    // with the platform's base URL and path.
    EXPECT_EQ(asked.rfind(std::string(config::kPlatformBaseUrl) + "/secured-courses?", 0), 0u)
        << asked;
    const std::string target = platform_.requests_to("/secured-courses")[0].target;
    // From the '?' on, the server received exactly what the page asked for, so the checks below on
    // the received query also hold for the page's own request.
    EXPECT_EQ(target.substr(target.find('?')), asked.substr(asked.find('?')));

    const DeviceInfo device = build_device_info();
    const auto query = query_of(target);
    // An ASSERT, because the lines below index into the pairs. The loop then checks the order of
    // the names as well as their presence.
    ASSERT_EQ(query.size(), 5u) << target;
    const std::vector<std::string> keys{"app", "token", "device_id", "device_type",
                                        "app_signature"};
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(query[i].first, keys[i]) << target;
    EXPECT_EQ(query[0].second, "true");
    // std::stoll would accept a leading sign and ignore text after the digits, so anything but
    // digits is ruled out first.
    ASSERT_EQ(query[1].second.find_first_not_of("0123456789"), std::string::npos);
    const long long token = std::stoll(query[1].second);
    EXPECT_GE(token, before);
    EXPECT_LE(token, after);
    EXPECT_EQ(query[2].second, device.device_id);
    EXPECT_EQ(query[3].second, device.device_type);
    // The signature is the base64 form of the device ID followed directly by the configured
    // suffix.
    EXPECT_EQ(query[4].second, base64(device.device_id + std::string(config::kAppSignatureSuffix)));

    // The platform page carries the bar; its Dashboard link shows the dashboard at once, and then
    // leaves "/" in the address (the dashboard replaces it once drawn, so the wait includes it).
    ASSERT_TRUE(wait_for_page("document.querySelector('#tauri-floating-nav a')"));
    page("document.querySelector('#tauri-floating-nav a').click();");
    ASSERT_TRUE(wait_for_page(dashboard_at_root())) << page("return location.href");
    // The list started empty with this document, so it shows that the way back never displayed a
    // loading screen.
    EXPECT_EQ(page("return window.__loadingSeen"), nlohmann::json::array());
}

TEST_F(DashboardTest, TheReturnAddressShowsTheDashboardAtOnce) {
    start();
    struct Case {
        const char* url;
        nlohmann::json loading_seen;
    };
    // Both addresses end on the same dashboard at "/"; only what was shown on the way differs. The
    // second case also proves that the watch does catch a loading screen.
    const Case cases[] = {
        {"sorvik://localhost/?return=true", nlohmann::json::array()},
        {"sorvik://localhost/",
         {"Initializing secure app..."}},  // the ordinary start, for contrast
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ASSERT_TRUE(harness_->load(c.url));
        ASSERT_TRUE(wait_for_page(dashboard_at_root())) << page("return location.href");
        // Leaves time for a loading screen that appears late, which an immediate look would miss.
        harness_->pump(300ms);
        EXPECT_EQ(page("return window.__loadingSeen"), c.loading_seen);
    }
}

TEST_F(DashboardTest, ANarrowWindowShowsTheNarrowLayout) {
    start({.width = 420, .height = 860});
    ASSERT_TRUE(dashboard_settled());
    // The computed gridTemplateColumns lists one size per column, so "180px 180px" split at the
    // space counts as 2. `overflow` is true when the content is wider than the window and the page
    // would scroll sideways.
    const nlohmann::json layout = page(R"(
        const shown = (selector) => getComputedStyle(document.querySelector(selector)).display !== 'none';
        const columns = (selector) =>
            getComputedStyle(document.querySelector(selector)).gridTemplateColumns.split(' ').length;
        return {width: innerWidth, profile: shown('.profile-button'), user: shown('.user-button'),
                quick: columns('.quick-grid'), subjects: columns('.subject-grid'),
                stats: columns('.stats-grid'),
                overflow: document.documentElement.scrollWidth > innerWidth};)");
    // Checks the width the page really got, since the other expectations mean nothing if the
    // window came out wider than asked.
    EXPECT_LT(layout["width"].get<int>(), 480) << layout;
    // The two buttons trade places in this layout: the profile button is shown and the user button
    // hidden.
    EXPECT_EQ(layout["profile"], true) << layout;
    EXPECT_EQ(layout["user"], false) << layout;
    EXPECT_EQ(layout["quick"], 1) << layout;
    EXPECT_EQ(layout["subjects"], 1) << layout;
    EXPECT_EQ(layout["stats"], 2) << layout;
    EXPECT_EQ(layout["overflow"], false) << layout;
    EXPECT_TRUE(harness_->snapshot(artifact("dashboard-narrow.png").string()));
}

}  // namespace
}  // namespace sorvik::test
