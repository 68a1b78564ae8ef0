// The floating navigation bar through the real shell: the program evaluates it in pages of the
// platform's origin as they finish loading, and in no other page.
#include <gtest/gtest.h>

#include "app/webkitgtk/client_shell.hpp"
#include "app/floating_nav.hpp"
#include "support/stub_server.hpp"
#include "support/temp_home.hpp"

#include "shell_harness.hpp"

namespace sorvik::test {
namespace {

const char* kPage =
    "<!doctype html><html><head><title>page</title></head><body><h1>A page</h1>"
    "<p>Some text of the page.</p></body></html>";

class FloatingNavWindowTest : public TempHomeTest {
  protected:
    void SetUp() override {
        ASSERT_FALSE(floating_nav_script().empty()) << "the program embeds no floating bar";
        platform_.reply("/secured-courses", {200, kPage, "text/html"});
        third_party_.reply("/secured-courses", {200, kPage, "text/html"});
        harness_ = std::make_unique<ShellHarness>(HarnessOptions{
            .platform_origin = platform_.base_url(), .local_pages = {{"/index.html", kPage}}});
        ASSERT_TRUE(harness_->start());
        auto window = harness_->window();
        window->on_page_loaded(floating_nav_listener(window, platform_.base_url(),
                                                     std::string(floating_nav_script())));
    }

    // The bars in the page and the addresses of the first one's links, once the page has run
    // what was handed to it.
    nlohmann::json bars() {
        const ScriptResult r = harness_->run(R"(
            await new Promise((r) => setTimeout(r, 50));
            const bars = document.querySelectorAll('#tauri-floating-nav');
            return {count: bars.length,
                    links: bars.length ? [...bars[0].querySelectorAll('a')].map((a) => ({
                        text: a.textContent.trim(), href: a.getAttribute('href')})) : []};)");
        EXPECT_TRUE(r.ok) << r.error;
        return r.value;
    }

    StubServer platform_;
    StubServer third_party_;
    std::unique_ptr<ShellHarness> harness_;
};

TEST_F(FloatingNavWindowTest, PlatformPagesGetTheBarAndOtherPagesDoNot) {
    struct Case {
        std::string url;
        int bars;
    };
    const Case cases[] = {
        {platform_.base_url() + "/secured-courses?app=true&token=1", 1},
        {third_party_.base_url() + "/secured-courses?app=true", 0},  // same host, other port
        {"sorvik://localhost/index.html", 0},
        // Loaded again, the platform page has exactly one bar.
        {platform_.base_url() + "/secured-courses?app=true&token=2", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ASSERT_TRUE(harness_->load(c.url));
        const nlohmann::json found = bars();
        ASSERT_EQ(found["count"], c.bars);
        if (c.bars == 0) continue;
        ASSERT_FALSE(found["links"].empty());
        EXPECT_EQ(found["links"][0]["text"], "Dashboard");
        EXPECT_EQ(found["links"][0]["href"], "sorvik://localhost/?return=true");
        // The circular button at the lower right leads back too.
        EXPECT_EQ(found["links"].back()["href"], "sorvik://localhost/?return=true");
    }

    // Evaluated again in the same document (another load event of a frame, a retry), the bar
    // replaces itself.
    ASSERT_TRUE(harness_->window()->evaluate_script(std::string(floating_nav_script())).ok());
    EXPECT_EQ(bars()["count"], 1);

    const std::filesystem::path artifacts(SORVIK_ARTIFACTS_DIR);
    std::filesystem::create_directories(artifacts);
    EXPECT_TRUE(harness_->snapshot((artifacts / "platform-floating-nav.png").string()));
}

}  // namespace
}  // namespace sorvik::test
