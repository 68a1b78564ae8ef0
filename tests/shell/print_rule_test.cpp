// Which pages print.
#include <gtest/gtest.h>

#include <string>

#include "shell/print_rule.hpp"

namespace sorvik::shell {
namespace print_rule_test {

TEST(PagePrints, OnlyPagesOfThePlatformsOrigin) {
    const std::pair<std::string, bool> cases[] = {
        {"https://learn.example/certificate?app=true", true},
        {"HTTPS://LEARN.EXAMPLE:443/certificate", true},
        {"sorvik://localhost/?return=true", false},
        {"https://learn.example:8443/certificate", false},
        {"http://learn.example/certificate", false},
        {"https://learn.example.evil.org/", false},
        {"https://elsewhere.example/", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& [uri, prints] : cases)
        EXPECT_EQ(page_prints(uri, "https://learn.example"), prints) << uri;
    // With no platform configured nothing prints, not even the address accepted in the table
    // above.
    EXPECT_FALSE(page_prints("https://learn.example/certificate", ""));
}

TEST(PagePrints, TheRefusalNamesTheOriginOnly) {
    EXPECT_EQ(print_refused_line("sorvik://localhost/?return=true#top"),
              "Print refused: sorvik://localhost is not a page of the platform");
    // A data: address has no origin to name, so fixed words stand in and its content stays out of
    // the line.
    EXPECT_EQ(print_refused_line("data:text/html,secret"),
              "Print refused: a page without an origin is not a page of the platform");
}

}  // namespace print_rule_test
}  // namespace sorvik::shell
