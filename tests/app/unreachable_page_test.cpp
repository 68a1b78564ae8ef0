// The window's answer to a page the network keeps from loading, on a stand-in window: the notice
// for a failure of the network or the certificate (one line each), nothing for a load stopped on
// purpose, the address set into the notice by the program, and "Try again" loading the address the
// program kept, whatever the notice's own address says.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/unreachable_page.hpp"
#include "shell/local_origin.hpp"
#include "support/fake_window.hpp"

namespace sorvik {
namespace {

using shell::LoadFailure;
using Loads = std::vector<std::string>;

const std::string kProgramOrigin(shell::kLocalOrigin);
const std::string kFailedCourse = "http://127.0.0.1:47613/course.html?app=true&token=1";

class UnreachablePageTest : public ::testing::Test {
  protected:
    void SetUp() override { explain_unreachable_pages(window_); }

    // The top frame failed to load `address`; what the window was asked to load, and what printed.
    std::pair<Loads, std::string> fail(std::string address, LoadFailure why) {
        const std::size_t before = window_->load_count();
        shell::WindowEvent event{shell::WindowEventKind::LoadFailed};
        event.address = std::move(address);
        event.load_failure = why;
        ::testing::internal::CaptureStdout();
        window_->raise(event);
        std::string printed = ::testing::internal::GetCapturedStdout();
        return {window_->loads(before), std::move(printed)};
    }
    Loads try_again() {
        const std::size_t before = window_->load_count();
        window_->emit(std::string(kRetryUnreachablePageEvent), "null");
        return window_->loads(before);
    }
    std::vector<std::string> notice_shown() {
        const std::size_t before = window_->scripts().size();
        window_->emit(std::string(kUnreachablePageShownEvent), "null");
        const auto scripts = window_->scripts();
        return {scripts.begin() + static_cast<long>(before), scripts.end()};
    }

    std::shared_ptr<test::FakeWindow> window_ = std::make_shared<test::FakeWindow>();
};

TEST_F(UnreachablePageTest, ANetworkOrCertificateFailureGetsTheNoticeWithItsReasonAndOneLine) {
    const std::pair<LoadFailure, std::string> cases[] = {
        {LoadFailure::ConnectionRefused, "refused"},
        {LoadFailure::ConnectionReset, "reset"},
        {LoadFailure::HostNotFound, "host-not-found"},
        {LoadFailure::TimedOut, "timed-out"},
        {LoadFailure::Offline, "offline"},
        {LoadFailure::Unreachable, "unreachable"},
        {LoadFailure::UntrustedCertificate, "certificate"},
    };
    for (const auto& [why, reason] : cases) {
        SCOPED_TRACE(reason);
        const auto [loads, printed] = fail(kFailedCourse, why);
        EXPECT_EQ(loads, Loads{kProgramOrigin + "/unreachable.html?reason=" + reason});
        EXPECT_EQ(printed, "Page not loaded (" + std::string(shell::load_failure_text(why)) +
                               "): http://127.0.0.1:47613/course.html\n");
    }
}

TEST_F(UnreachablePageTest, ALoadStoppedOnPurposeOrNotMeantForTheWindowLeavesThePageAsItIs) {
    for (const LoadFailure why : {LoadFailure::Cancelled, LoadFailure::Withheld, LoadFailure::Other}) {
        SCOPED_TRACE(std::string(shell::load_failure_text(why)));
        EXPECT_EQ(fail(kFailedCourse, why), (std::pair<Loads, std::string>{}));
    }
    // Nor does it change what "Try again" loads.
    fail(kFailedCourse, LoadFailure::ConnectionRefused);
    fail("file:///etc/passwd", LoadFailure::Withheld);
    EXPECT_EQ(try_again(), Loads{kFailedCourse});
}

TEST_F(UnreachablePageTest, TryAgainLoadsTheAddressTheProgramKeptWhateverTheNoticeSays) {
    // A notice no failure led to (a page went to it, with a query of its own): the dashboard.
    EXPECT_EQ(notice_shown(), std::vector<std::string>{});
    EXPECT_EQ(try_again(), Loads{kProgramOrigin + "/"});

    fail(kFailedCourse, LoadFailure::ConnectionRefused);
    EXPECT_EQ(try_again(), Loads{kFailedCourse});
    EXPECT_EQ(try_again(), Loads{kFailedCourse});  // and again, while the platform is still away
    // The latest failure is the one the notice tells of.
    fail("https://learn.example/quiz", LoadFailure::TimedOut);
    EXPECT_EQ(try_again(), Loads{"https://learn.example/quiz"});
}

TEST_F(UnreachablePageTest, TheNoticeGetsTheAddressAsTextOnlyInItsOwnDocument) {
    fail("https://learn.example/it's \"quoted\"</script>\u2028?token=1", LoadFailure::HostNotFound);
    const auto scripts = notice_shown();
    ASSERT_EQ(scripts.size(), 1u);
    const std::string& script = scripts[0];
    // Only in the notice, by its origin and path, never in a page that happens to be shown.
    EXPECT_NE(script.find(R"(const notice = "sorvik://localhost/unreachable.html";)"),
              std::string::npos);
    EXPECT_NE(script.find("if (here !== notice || !shown) return;"), std::string::npos);
    // As a string literal set as text: quotes escaped, nothing past ASCII (a line separator
    // would end the literal), the token left out.
    EXPECT_NE(script.find(R"(shown.textContent = "https://learn.example/it's \"quoted\"</script>\u2028";)"),
              std::string::npos)
        << script;
    EXPECT_EQ(script.find("token"), std::string::npos);
    EXPECT_EQ(script.find("innerHTML"), std::string::npos);
}

}  // namespace
}  // namespace sorvik
