// Which addresses a window may show at all.
#include <gtest/gtest.h>

#include "shell/origin.hpp"

namespace sorvik {
namespace {

TEST(WindowMayShow, TheLocalOriginHttpsAndThisMachinesHttpOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"sorvik://localhost/", true},
        {"sorvik://localhost/?return=true", true},
        {"https://learn.example/secured-courses?app=true", true},
        {"HTTPS://Learn.Example:8443/x", true},
        {"http://127.0.0.1:47613/secured-courses", true},
        {"http://127.1.2.3/", true},
        {"http://localhost:8765/", true},
        {"http://[::1]:8080/", true},
        {"http://[::1]/", true},
        {"sorvik://elsewhere/", false},
        {"http://learn.example/", false},
        {"http://127.0.0.1.evil.example/", false},
        {"http://127.0.0/", false},
        {"http://127.0.0.1234/", false},
        {"http://127..0.1/", false},
        {"http://localhost.evil.example/", false},
        {"http://[::1].evil.example/", false},
        {"http://127.0.0.1@evil.example/", false},
        {"file:///C:/Users/learner/notes.html", false},
        {"mailto:help@learn.example", false},
        {"ms-settings:privacy", false},
        {"javascript:alert(1)", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& [uri, shown] : cases)
        EXPECT_EQ(window_may_show(uri, "sorvik://localhost"), shown) << uri;
}

}  // namespace
}  // namespace sorvik
