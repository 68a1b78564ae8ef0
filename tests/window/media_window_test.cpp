// Lessons play in the real window: the stand-in platform's recordings page, with its lecture as
// MP4 (H.264, AAC) and as WebM (VP8, Opus), plays both, and a video's own full screen takes the
// whole window to full screen until Escape. Clicks and keys go in through the X server, as a
// learner's would. A screenshot of the page playing is kept under build/<tree>/artifacts/.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "local_platform.hpp"
#include "support/temp_home.hpp"

#include "shell_harness.hpp"

namespace sorvik::test {
namespace {

constexpr int kRecordingsWindowWidth = 1100;
constexpr int kRecordingsWindowHeight = 760;

class MediaWindowTest : public TempHomeTest {
  protected:
    void SetUp() override {
        auto started = local_platform::LocalPlatform::start({});
        ASSERT_TRUE(started.ok()) << started.error();
        platform_ = std::move(*started);
        harness_ =
            std::make_unique<ShellHarness>(HarnessOptions{.platform_origin = platform_->base_url(),
                                                          .width = kRecordingsWindowWidth,
                                                          .height = kRecordingsWindowHeight});
        ASSERT_TRUE(harness_->start());
        window_ = harness_->window();
        gtk_window_present(window_->gtk_window());
        ASSERT_TRUE(
            harness_->wait_until([&] { return gtk_window_is_active(window_->gtk_window()); }, 5s));
        ASSERT_TRUE(harness_->load(platform_->base_url() + "/secure-recording?app=true"));
    }

    nlohmann::json page(const std::string& body, std::chrono::milliseconds timeout = 5s) {
        const ScriptResult r = harness_->run(body, timeout);
        EXPECT_TRUE(r.ok) << r.error;
        return r.value;
    }

    // How far each player has got, with the fault it reports if any.
    nlohmann::json players() {
        return page(R"(
            return [...document.querySelectorAll('video')].map((v) => ({
                id: v.id, time: v.currentTime, width: v.videoWidth,
                error: v.error ? v.error.code + ' ' + v.error.message : null}));)");
    }

    bool full_screen() {
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_->gtk_window()));
        return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    }

    int window_width() {
        int width = 0;
        int height = 0;
        gtk_window_get_size(window_->gtk_window(), &width, &height);
        return width;
    }

    // A click through the X server at a point of the element the selector finds, given from its
    // top left corner; its middle when none is given.
    void click(const std::string& selector, std::optional<std::pair<int, int>> at = {}) {
        const std::string point = at ? "[r.left + " + std::to_string(at->first) + ", r.top + " +
                                           std::to_string(at->second) + "]"
                                     : "[r.left + r.width / 2, r.top + r.height / 2]";
        const nlohmann::json xy =
            page("const r = document.querySelector(" + nlohmann::json(selector).dump() +
                 ").getBoundingClientRect(); return " + point + ";");
        ASSERT_TRUE(xy.is_array() && xy.size() == 2) << xy;
        int x = 0;
        int y = 0;
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window_->web_view())), &x, &y);
        x += static_cast<int>(xy[0].get<double>());
        y += static_cast<int>(xy[1].get<double>());
        // The player shows its controls once the pointer is over it.
        const std::string move = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y);
        ASSERT_EQ(std::system(move.c_str()), 0);
        harness_->pump(400ms);
        ASSERT_EQ(std::system((move + " click 1").c_str()), 0);
    }

    void press(const std::string& key) {
        ASSERT_EQ(std::system(("xdotool key --clearmodifiers " + key).c_str()), 0);
    }

    std::unique_ptr<local_platform::LocalPlatform> platform_;
    std::unique_ptr<ShellHarness> harness_;
    std::shared_ptr<shell::gtk::WebViewWindow> window_;
};

TEST_F(MediaWindowTest, BothFormsOfTheLecturePlay) {
    // Muted, as a page's own start of playback without a click is allowed to be.
    page("for (const v of document.querySelectorAll('video')) { v.muted = true; v.play(); }");
    const bool advanced = harness_->wait_for_page(
        "[...document.querySelectorAll('video')].every((v) => v.currentTime > 1)", 15s);
    const nlohmann::json state = players();
    ASSERT_TRUE(advanced) << state.dump();
    ASSERT_EQ(state.size(), 2u);
    for (const auto& player : state) {
        SCOPED_TRACE(player["id"].get<std::string>());
        EXPECT_TRUE(player["error"].is_null()) << player["error"];
        EXPECT_EQ(player["width"], 320);
    }

    // What the learner sees: the whole screen, the window with both players part-way through.
    const std::filesystem::path artifacts(SORVIK_ARTIFACTS_DIR);
    std::filesystem::create_directories(artifacts);
    const auto shot = artifacts / "recordings-playing.png";
    std::filesystem::remove(shot);
    EXPECT_EQ(std::system(("import -window root " + shot.string()).c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST_F(MediaWindowTest, FullScreenFromAPlayerFillsTheScreenUntilEscape) {
    // A platform's own player asks for full screen on its own element, from the learner's click.
    page(R"(const button = document.createElement('button');
            button.id = 'own-full-screen';
            button.textContent = 'Full screen';
            button.addEventListener('click', () => document.querySelector('.players').requestFullscreen());
            document.querySelector('.lecture h2').after(button);)");
    // The engine's player shows its controls bar, full-screen button and all, once it plays.
    page(
        "const v = document.getElementById('lecture-mp4'); v.muted = true; v.loop = true; "
        "v.play();");
    ASSERT_TRUE(
        harness_->wait_for_page("document.getElementById('lecture-mp4').currentTime > 0.2"));
    const struct {
        const char* how;
        std::string selector;
        std::optional<std::pair<int, int>> at;
        std::string shown;  // what the page shows full screen
    } cases[] = {
        // The engine's own controls: the full-screen button in the player's top left corner.
        {"the player's own button", "#lecture-mp4", std::pair{28, 21}, "lecture-mp4"},
        {"a page's own button", "#own-full-screen", std::nullopt, "players"},
    };
    const int restored_width = window_width();
    ASSERT_LT(restored_width, 1920);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_FALSE(full_screen());
        click(c.selector, c.at);
        ASSERT_TRUE(harness_->wait_until([&] { return full_screen(); }, 5s))
            << "the window did not go full screen";
        EXPECT_TRUE(harness_->wait_until([&] { return window_width() == 1920; }, 5s))
            << window_width();
        EXPECT_EQ(
            page("return document.fullscreenElement?.id || document.fullscreenElement?.className"),
            c.shown);

        press("Escape");
        ASSERT_TRUE(harness_->wait_until([&] { return !full_screen(); }, 5s))
            << "Escape left the window full screen";
        EXPECT_TRUE(harness_->wait_for_page("document.fullscreenElement === null", 5s));
        EXPECT_TRUE(harness_->wait_until([&] { return window_width() == restored_width; }, 5s))
            << window_width();
    }
}

}  // namespace
}  // namespace sorvik::test
