// The window's answer to a page whose process ended, on a stand-in window and a clock the test
// moves: the same page again, the notice once the process keeps ending, the notice's "Reload", and
// one line on standard output per end.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/page_recovery.hpp"
#include "shell/local_origin.hpp"
#include "support/fake_window.hpp"

namespace sorvik {
namespace {

using namespace std::chrono_literals;
using shell::PageProcessEnd;
using Clock = ReloadGuard::Clock;

const std::string kLocal(shell::kLocalOrigin);
const std::string kDashboard = kLocal + "/?return=true";
const std::string kCourses = "https://learn.example/secured-courses?app=true&token=1";
const std::string kNotice = kLocal + "/page-stopped.html?reason=crashed";

TEST(ReloadGuard, TheThirdEndWithinAMinuteIsOneTooMany) {
    struct Case {
        const char* name;
        std::vector<int> ends;  // seconds from the first
        std::vector<bool> reload;
    };
    const Case cases[] = {
        {"one end", {0}, {true}},
        {"two quick ends", {0, 1}, {true, true}},
        {"three quick ends", {0, 1, 2}, {true, true, false}},
        {"and a fourth", {0, 1, 2, 3}, {true, true, false, false}},
        {"the third a minute after the first", {0, 30, 60}, {true, true, true}},
        {"the third just inside the minute", {0, 30, 59}, {true, true, false}},
        {"a crash a second, a quiet minute, then again",
         {0, 1, 2, 3, 64, 65, 66},
         {true, true, false, false, true, true, false}},
        {"one every 31 s", {0, 31, 62, 93, 124}, {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReloadGuard guard(3, 60s);
        const Clock::time_point start{};
        std::vector<bool> answers;
        for (int at : c.ends)
            answers.push_back(guard.reload_after_end(start + std::chrono::seconds(at)));
        EXPECT_EQ(answers, c.reload);
    }
}

class PageRecoveryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        recover_ended_pages(window_, {.most_ends = 3, .within = 60s, .now = [this] { return now_; }});
    }

    // The page's process ends after `after`; what the window was asked to load then.
    std::vector<std::string> end_quietly(std::string address, PageProcessEnd why, Clock::duration after) {
        now_ += after;
        const std::size_t before = window_->load_count();
        window_->raise({shell::WindowEventKind::PageProcessEnded, why, std::move(address)});
        return window_->loads(before);
    }

    // The same, with what it printed.
    std::pair<std::vector<std::string>, std::string> end(std::string address,
                                                         PageProcessEnd why = PageProcessEnd::Crashed,
                                                         Clock::duration after = 1s) {
        ::testing::internal::CaptureStdout();
        auto loads = end_quietly(std::move(address), why, after);
        return {std::move(loads), ::testing::internal::GetCapturedStdout()};
    }

    std::vector<std::string> reload_from_notice() {
        const std::size_t before = window_->load_count();
        window_->emit(std::string(kReloadStoppedPageEvent), "null");
        return window_->loads(before);
    }

    std::shared_ptr<test::FakeWindow> window_ = std::make_shared<test::FakeWindow>();
    Clock::time_point now_{};
};

using Loads = std::vector<std::string>;

TEST_F(PageRecoveryTest, EachEndIsOneLineWithItsReasonAndAddressAndTheSamePageComesBack) {
    struct Case {
        PageProcessEnd why;
        std::string address;
        std::string line;
        Loads loads;
    };
    const Case cases[] = {
        {PageProcessEnd::Crashed, kDashboard, "Web process ended (crashed): " + kDashboard + "\n",
         {kDashboard}},
        {PageProcessEnd::MemoryLimit, kCourses,
         "Web process ended (exceeded the memory limit): " + kCourses + "\n", {kCourses}},
        // A minute later: the guard has forgotten the first two.
        {PageProcessEnd::Ended, kCourses, "Web process ended (ended on request): " + kCourses + "\n",
         {kCourses}},
        // Before any page was shown: the dashboard.
        {PageProcessEnd::Crashed, "", "Web process ended (crashed): \n", {kLocal + "/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto [loads, printed] = end(c.address, c.why, 61s);
        EXPECT_EQ(printed, c.line);
        EXPECT_EQ(loads, c.loads);
    }
}

TEST_F(PageRecoveryTest, AProcessThatKeepsEndingGetsTheNoticeAndOnlyItsReloadLoadsThePageAgain) {
    EXPECT_EQ(end(kCourses).first, Loads{kCourses});
    EXPECT_EQ(end(kCourses).first, Loads{kCourses});
    EXPECT_EQ(end(kCourses, PageProcessEnd::MemoryLimit).first,
              Loads{kLocal + "/page-stopped.html?reason=memory"});
    // The notice's own process ending, past the bound: nothing loads by itself.
    EXPECT_EQ(end(kLocal + "/page-stopped.html?reason=memory").first, Loads{});

    // The learner's "Reload": the page that stopped, not the notice.
    EXPECT_EQ(reload_from_notice(), Loads{kCourses});
    // It ends again at once: the notice again, and its "Reload" once more.
    EXPECT_EQ(end(kCourses).first, Loads{kNotice});
    EXPECT_EQ(reload_from_notice(), Loads{kCourses});

    // A quiet minute, then one end: the page by itself again.
    EXPECT_EQ(end(kCourses, PageProcessEnd::Crashed, 61s).first, Loads{kCourses});
}

TEST_F(PageRecoveryTest, TheNoticeLoadsByItselfOnlyWithinTheBoundAndItsReloadWithNothingStoppedOpensTheDashboard) {
    EXPECT_EQ(reload_from_notice(), Loads{kLocal + "/"});
    // The notice lost its process once, with the guard quiet: it comes back as it was.
    EXPECT_EQ(end(kNotice).first, Loads{kNotice});
    EXPECT_EQ(reload_from_notice(), Loads{kLocal + "/"});
}

// However the ends come, the window loads by itself at most twice in any minute, plus one notice
// per end of a page other than the notice; between the notices only the learner's reloads count.
TEST_F(PageRecoveryTest, AutomaticLoadsStayWithinTheBoundForAnyRunOfEnds) {
    std::vector<std::pair<Clock::time_point, std::string>> page_loads;
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    std::string shown = kCourses;
    std::string fault;
    ::testing::internal::CaptureStdout();  // a line per end
    for (int i = 0; i < 2000 && fault.empty(); ++i) {
        const auto after = std::chrono::milliseconds(next() % 40'000);
        const auto loads = end_quietly(shown, PageProcessEnd::Crashed, after);
        const bool notice_shown = shown.rfind(kLocal + "/page-stopped.html", 0) == 0;
        if (loads.size() > 1) {
            fault = "more than one load for one end";
        } else if (loads.empty() && !notice_shown) {
            fault = "nothing loaded after the end of " + shown;
        } else if (loads.empty()) {
            shown = reload_from_notice().at(0);  // the learner, eventually
        } else {
            if (loads[0].rfind(kLocal + "/page-stopped.html", 0) != 0)
                page_loads.emplace_back(now_, loads[0]);
            shown = loads[0];
        }
    }
    (void)::testing::internal::GetCapturedStdout();
    ASSERT_EQ(fault, "");
    // No minute holds three loads of the page by the program itself.
    for (std::size_t i = 2; i < page_loads.size(); ++i)
        ASSERT_GE(page_loads[i].first - page_loads[i - 2].first, 60s) << "load " << i;
}

}  // namespace
}  // namespace sorvik
