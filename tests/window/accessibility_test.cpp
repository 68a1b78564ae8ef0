// The dashboard for a learner who uses the keyboard or a screen reader, in the real window: axe-core
// finds nothing serious, Tab reaches every control in reading order with a visible ring, Enter and
// Space act, and the device panel behaves as a dialog. Keys go in through the X server, as a
// learner's would.
#include <cstdlib>

#include <gtest/gtest.h>

#include "sorvik/build_config.hpp"
#include "support/stub_server.hpp"
#include "support/temp_home.hpp"

#include "shell_harness.hpp"

namespace sorvik::test {
namespace {

// Every control a learner can reach, in document order, named as a learner hears it.
const char* kControls = R"(
    const name = (e) => (e.getAttribute('aria-label') || e.textContent).trim().replace(/\s+/g, ' ');
    return [...document.querySelectorAll('button, a[href], input, [tabindex]:not([tabindex="-1"])')]
        .filter((e) => !e.disabled && e.getClientRects().length > 0).map(name);)";

class AccessibilityTest : public TempHomeTest {
  protected:
    void SetUp() override {
        platform_.reply("/CertificateLevel", {200, "<!doctype html><title>Certificate</title>", "text/html"});
        harness_ = std::make_unique<ShellHarness>(HarnessOptions{
            .platform_origin = platform_.base_url(),
            .with_client_files = true,
            .rerouted_origin = std::string(config::kPlatformBaseUrl),
        });
        ASSERT_TRUE(harness_->start());
        window_ = harness_->window();
        gtk_window_present(window_->gtk_window());
        gtk_widget_grab_focus(GTK_WIDGET(window_->web_view()));
        ASSERT_TRUE(harness_->wait_until([&] { return gtk_window_is_active(window_->gtk_window()); }, 5s));
        ASSERT_TRUE(wait_for_page(
            "[...document.querySelectorAll('h3')].some((h) => h.textContent.includes('Quick Access'))"));
    }

    nlohmann::json page(const std::string& body) {
        const ScriptResult r = harness_->run(body, 10s);
        EXPECT_TRUE(r.ok) << r.error;
        return r.value;
    }

    bool wait_for_page(const std::string& condition, std::chrono::milliseconds timeout = 10s) {
        return harness_->wait_for_page(condition, timeout);
    }

    // A key as the learner's keyboard gives it (XTest, through the X server to the focused window);
    // GDK's own simulated keys never reach the page.
    void press(const std::string& keys) {
        ASSERT_EQ(std::system(("xdotool key --clearmodifiers " + keys).c_str()), 0);
        harness_->pump(80ms);
    }

    // The focused control's name, or "" when focus is on no control.
    std::string focused() {
        const nlohmann::json name = page(R"(
            const e = document.activeElement;
            if (!e || e === document.body) return '';
            return (e.getAttribute('aria-label') || e.textContent).trim().replace(/\s+/g, ' ');)");
        return name.is_string() ? name.get<std::string>() : "";
    }

    // axe-core's serious and critical findings on the page as it is now, one line each.
    nlohmann::json serious_violations() {
        return page(R"(
            const result = await axe.run(document, {resultTypes: ['violations']});
            return result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
                .map((v) => v.id + ': ' + v.nodes.map((n) => n.target.join(' ') + ' (' + n.failureSummary + ')').join(', '));)");
    }

    StubServer platform_;
    std::unique_ptr<ShellHarness> harness_;
    std::shared_ptr<shell::gtk::WebViewWindow> window_;
};

TEST_F(AccessibilityTest, AxeFindsNothingSeriousOnTheDashboardOrItsDevicePanel) {
    ASSERT_EQ(page(read_file(SORVIK_AXE_SCRIPT) + "\nreturn typeof window.axe;"), "object");
    EXPECT_EQ(serious_violations(), nlohmann::json::array());

    page("document.querySelector('button[aria-label=\"Device information\"]').click();");
    ASSERT_TRUE(wait_for_page("document.querySelector('.device-table')"));
    EXPECT_EQ(serious_violations(), nlohmann::json::array());
}

TEST_F(AccessibilityTest, TabReachesEveryControlInReadingOrderWithAVisibleRing) {
    const nlohmann::json controls = page(kControls);
    ASSERT_GE(controls.size(), 20u);
    for (const auto& control : controls) EXPECT_FALSE(control.get<std::string>().empty()) << "a control without a name";

    nlohmann::json reached = nlohmann::json::array();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        press("Tab");
        reached.push_back(focused());
        const nlohmann::json ring = page(R"(
            const style = getComputedStyle(document.activeElement);
            return style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2;)");
        EXPECT_EQ(ring, true) << "no focus ring on " << reached.back();
    }
    EXPECT_EQ(reached, controls);
}

TEST_F(AccessibilityTest, TheDevicePanelIsADialogForTheKeyboard) {
    page("document.querySelector('button[aria-label=\"Device information\"]').focus();");
    press("Return");
    ASSERT_TRUE(wait_for_page("document.querySelector('[role=dialog]')"));
    EXPECT_EQ(focused(), "Close");

    // Tab and Shift+Tab go round the dialog's own controls and never leave it.
    for (int i = 0; i < 6; ++i) {
        press("Tab");
        EXPECT_EQ(page("return document.querySelector('[role=dialog]').contains(document.activeElement)"), true);
    }
    for (int i = 0; i < 6; ++i) {
        press("shift+Tab");
        EXPECT_EQ(page("return document.querySelector('[role=dialog]').contains(document.activeElement)"), true);
    }

    press("Escape");
    ASSERT_TRUE(wait_for_page("!document.querySelector('[role=dialog]')"));
    EXPECT_EQ(focused(), "Device information");

    // Space opens it as well.
    press("space");
    ASSERT_TRUE(wait_for_page("document.querySelector('[role=dialog]')"));
}

TEST_F(AccessibilityTest, EnterOnACardOpensItsPage) {
    page("document.querySelector('.quick-card').focus();");
    press("Return");
    ASSERT_TRUE(harness_->wait_until([&] { return !harness_->rerouted().empty(); }, 10s));
    EXPECT_NE(harness_->rerouted().front().find("/CertificateLevel"), std::string::npos)
        << harness_->rerouted().front();
}

}  // namespace
}  // namespace sorvik::test
