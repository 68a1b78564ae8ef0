// The navigation rule in the real window: the top frame never shows a file or data address,
// whether a page script or the program asks, while a page's own frames keep their about:blank,
// data and srcdoc documents.
#include <gtest/gtest.h>

#include "support/temp_home.hpp"

#include "shell_harness.hpp"

namespace sorvik::test {
namespace {

// Loads small local pages through a ShellHarness built afresh for each test, and judges the rule
// from two sides: the refusal line on captured stdout, and the address and text the page itself
// reports afterwards. One test sends refused addresses to the top frame and expects the first page
// to stay; the other loads a page with three frames and expects no refusal line.
class NavigationWindowTest : public TempHomeTest {
  protected:
    void SetUp() override {
        harness_ = std::make_unique<ShellHarness>(HarnessOptions{
            .local_pages = {
                {"/index.html", "<!doctype html><title>t</title><body>local</body>"},
                {"/frames.html",
                 "<!doctype html><body>"
                 "<iframe id=blank src='about:blank'></iframe>"
                 "<iframe id=data src='data:text/html,<p id=p>from data</p>'></iframe>"
                 "<iframe id=doc srcdoc='<p>from srcdoc</p>'></iframe></body>"}}});
        ASSERT_TRUE(harness_->start());
    }

    // Asks the document itself for its address. A result that is not a string makes get() throw,
    // so a failed script cannot pass for an address.
    std::string shown() { return harness_->run("return location.href").value.get<std::string>(); }

    std::unique_ptr<ShellHarness> harness_;
};

TEST_F(NavigationWindowTest, TheTopFrameShowsNoFileOrDataAddressWhoeverAsks) {
    const std::string page = "sorvik://localhost/index.html";
    ASSERT_TRUE(harness_->load(page));
    struct Case {
        std::string address;
        bool by_page;
        std::string line;
    };
    const Case cases[] = {
        {"data:text/html,<p>elsewhere</p>", true,
         "Navigation refused: the window does not show data addresses"},
        {"file:///etc/hostname", false,
         "Navigation refused: the window does not show file addresses"},
        {"data:text/html,<p>elsewhere</p>", false,
         "Navigation refused: the window does not show data addresses"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        testing::internal::CaptureStdout();
        // load() is expected to return true even for a refused address, so only the printed line
        // and the unchanged page tell of the refusal.
        if (c.by_page)
            harness_->run("location.href = " + nlohmann::json(c.address).dump() + ";");
        else
            ASSERT_TRUE(harness_->window()->load(c.address));
        // A refusal finishes no load that could be waited for, so a fixed time is given.
        harness_->pump(800ms);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find(c.line + "\n"), std::string::npos) << printed;
        EXPECT_EQ(shown(), page);
        EXPECT_EQ(harness_->run("return document.body.textContent").value, "local");
    }
}

TEST_F(NavigationWindowTest, APagesFramesKeepTheirOwnDocuments) {
    testing::internal::CaptureStdout();
    ASSERT_TRUE(harness_->load("sorvik://localhost/frames.html"));
    // The data frame is left out of the condition: its document has an opaque origin, so
    // contentDocument is null to the parent page.
    const bool framed = harness_->wait_for_page(
        "document.getElementById('doc').contentDocument?.body?.textContent === 'from srcdoc' && "
        "document.getElementById('blank').contentDocument?.readyState === 'complete'",
        5s);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(framed);
    EXPECT_EQ(printed.find("Navigation refused"), std::string::npos) << printed;
    EXPECT_EQ(shown(), "sorvik://localhost/frames.html");
}

}  // namespace
}  // namespace sorvik::test
