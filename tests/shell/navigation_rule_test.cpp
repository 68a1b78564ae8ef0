// The one rule for what the main window's top frame may show, and the line a refusal prints.
#include <gtest/gtest.h>

#include <string>

#include "shell/navigation_rule.hpp"

namespace sorvik::shell {
namespace {

TEST(TopFrameVerdict, ShowsWhatTheWindowMayShowAndNamesTheSchemeOfARefusal) {
    const std::string long_scheme(40, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {"sorvik://localhost/?return=true", ""},
        {"https://learn.example/secured-courses", ""},
        {"http://127.0.0.1:47613/", ""},
        {"file:///home/learner/notes.html", "Navigation refused: the window does not show file addresses"},
        {"data:text/html,<p>hi</p>", "Navigation refused: the window does not show data addresses"},
        {"http://learn.example/", "Navigation refused: the window does not show http addresses"},
        {"sorvik://elsewhere/", "Navigation refused: the window does not show sorvik addresses"},
        {long_scheme + ":x", "Navigation refused: the window does not show " +
                                 std::string(32, 'x') + " addresses"},
    };
    for (const auto& [uri, refusal] : cases) {
        const TopFrameVerdict verdict = top_frame_verdict(uri, "sorvik://localhost");
        EXPECT_EQ(verdict.shown, refusal.empty()) << uri;
        EXPECT_EQ(verdict.refusal, refusal) << uri;
    }
}

}  // namespace
}  // namespace sorvik::shell
