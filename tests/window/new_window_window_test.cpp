// Links and scripts that ask for a new window, in the real window on the stand-in platform:
// the platform's own pages open in the window, another site reaches the desktop's browser and a
// mail address its mail program (a stand-in handler, registered the way the desktop registers
// one), and every other kind of address goes nowhere. Clicks go in through the X server, as a
// learner's do: WebKit opens no window for a script without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "local_platform.hpp"
#include "shell_harness.hpp"
#include "stand_in_handler.hpp"
#include "support/temp_home.hpp"

namespace sorvik::test {
namespace {

class NewWindowTest : public TempHomeTest {
  protected:
    void SetUp() override {
        auto started = local_platform::LocalPlatform::start({});
        ASSERT_TRUE(started.ok()) << started.error();
        platform_ = std::move(*started);
        handler_ = std::make_unique<StandInHandler>(home_.root());
        ASSERT_TRUE(handler_->ok());
        harness_ = std::make_unique<ShellHarness>(HarnessOptions{
            .platform_origin = platform_->base_url(), .width = 1100, .height = 760});
        ASSERT_TRUE(harness_->start());
        open_assignment();
    }

    // The assignment page, whole, whatever was loading before.
    void open_assignment() {
        ASSERT_TRUE(harness_->load(platform_->base_url() + "/assignment"));
        ASSERT_TRUE(harness_->wait_for_page(
            "location.pathname === '/assignment' && document.readyState === 'complete'"));
    }

    // The path of the address the window shows or is loading.
    std::string path() {
        const char* uri = webkit_web_view_get_uri(harness_->window()->web_view());
        const std::string address = uri ? uri : "";
        const std::string base = platform_->base_url();
        if (!address.starts_with(base)) return address;
        return address.substr(base.size(), address.find_first_of("?#") - base.size());
    }

    // Adds a link or button to the page for a click to follow.
    void add(const std::string& html) {
        const ScriptResult r = harness_->run(
            "document.querySelector('main').insertAdjacentHTML('afterbegin', " +
            nlohmann::json(html).dump() + ");");
        ASSERT_TRUE(r.ok) << r.error;
    }

    std::unique_ptr<local_platform::LocalPlatform> platform_;
    std::unique_ptr<StandInHandler> handler_;
    std::unique_ptr<ShellHarness> harness_;
};

TEST_F(NewWindowTest, ThePlatformsPagesOpenInTheWindow) {
    ASSERT_TRUE(harness_->click("#reading-list"));
    EXPECT_TRUE(harness_->wait_until([&] { return path() == "/tauri-news"; }, 10s))
        << "target=_blank to the platform, now at " << path();

    open_assignment();
    add("<button id='outline' onclick=\"window.open('/secured-courses?from=outline')\">Outline"
        "</button>");
    ASSERT_TRUE(harness_->click("#outline"));
    EXPECT_TRUE(harness_->wait_until([&] { return path() == "/secured-courses"; }, 10s))
        << "window.open to the platform, now at " << path();

    harness_->pump(300ms);
    EXPECT_TRUE(handler_->opened().empty());
}

TEST_F(NewWindowTest, AnotherSiteReachesTheDesktopsBrowserAndMailItsMailProgram) {
    testing::internal::CaptureStdout();
    ASSERT_TRUE(harness_->click("#other-site"));
    EXPECT_TRUE(harness_->wait_until([&] { return !handler_->opened().empty(); }, 10s));
    ASSERT_TRUE(harness_->click("#tutor-mail"));
    EXPECT_TRUE(harness_->wait_until([&] { return handler_->opened().size() == 2; }, 10s));
    harness_->pump(300ms);
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(handler_->opened(),
              (std::vector<std::string>{"https://example.org/",
                                        "mailto:tutor@sorvik.example?subject=Assignment"}));
    // The window stays on the platform's page.
    EXPECT_EQ(path(), "/assignment");
    EXPECT_NE(out.find("New window opened in the browser: https://example.org/\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("New window opened in the mail program: mailto:tutor@sorvik.example\n"),
              std::string::npos)
        << out;
}

TEST_F(NewWindowTest, NoOtherKindOfAddressGoesAnywhere) {
    add("<a id='script' target='_blank' href='javascript:document.title=\"ran\"'>script</a>"
        "<a id='data' target='_blank' href='data:text/html,<title>data</title>'>data</a>"
        "<button id='file' onclick=\"window.open('file:///etc/hostname')\">file</button>"
        "<button id='custom' onclick=\"window.open('ms-settings:privacy')\">custom</button>");
    testing::internal::CaptureStdout();
    for (const char* id : {"#script", "#data", "#file", "#custom"}) {
        ASSERT_TRUE(harness_->click(id)) << id;
        harness_->pump(500ms);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(handler_->opened().empty());
    EXPECT_EQ(path(), "/assignment");
    const ScriptResult title = harness_->run("return document.title;");
    EXPECT_NE(title.value, "ran");
    for (const char* line : {"New window refused: the window does not open javascript addresses\n",
                             "New window refused: the window does not open data addresses\n",
                             "New window refused: the window does not open file addresses\n",
                             "New window refused: the window does not open ms-settings "
                             "addresses\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "in:\n" << out;
}

}  // namespace
}  // namespace sorvik::test
