// The floating bar's "Open in browser": which navigation is its request, what goes to the browser
// for it, and the lines that say so.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/open_in_browser.hpp"

namespace sorvik::shell {
namespace open_in_browser_test {

constexpr const char* kLocal = "sorvik://localhost";
constexpr const char* kPlatform = "https://learn.example";

TEST(OpenInBrowserRequest, OnlyTheReservedAddressOfTheProgramsOwnOrigin) {
    const std::pair<std::string, bool> cases[] = {
        {"sorvik://localhost/open-in-browser", true},
        {"sorvik://localhost/open-in-browser?from=bar", true},
        {"sorvik://localhost/open-in-browser#x", true},
        {"SORVIK://LOCALHOST/open-in-browser", true},
        {"sorvik://localhost/open-in-browser/", false},
        {"sorvik://localhost/Open-In-Browser", false},
        {"sorvik://localhost/?return=true", false},
        {"sorvik://localhost/index.html?open-in-browser", false},
        {"sorvik://elsewhere/open-in-browser", false},
        {"sorvik://localhost@elsewhere/open-in-browser", false},
        {"https://learn.example/open-in-browser", false},
        {"https://localhost/open-in-browser", false},
        {"sorvik:/open-in-browser", false},
        {"", false},
    };
    for (const auto& [uri, reserved] : cases)
        EXPECT_EQ(is_open_in_browser_request(uri, kLocal), reserved) << uri;
}

TEST(AddressForBrowser, ThePlatformPageShownWithoutTheClientsOwnKeys) {
    struct Case {
        std::string shown;
        std::optional<std::string> opened;
    };
    const Case cases[] = {
        {"https://learn.example/"
         "live?app=true&token=1700000000000&device_id=abc&device_type=desktop&"
         "app_signature=YWJj",
         "https://learn.example/live"},
        {"https://learn.example/live?class=12&app=true&token=1#chat",
         "https://learn.example/live?class=12#chat"},
        {"https://learn.example/live?app%5Fsignature=x&Token=2&apps=1",
         "https://learn.example/live?Token=2&apps=1"},
        {"https://learn.example/live?&&class=12&", "https://learn.example/live?class=12"},
        {"https://learn.example", "https://learn.example/"},
        {"HTTPS://Learn.Example:443/Live", "https://learn.example/Live"},
        // User info never travels, nor does anything on another origin.
        {"https://learner:secret@learn.example/live", "https://learn.example/live"},
        {"https://learn.example.evil.org/live", std::nullopt},
        {"https://learn.example:8443/live", std::nullopt},
        {"sorvik://localhost/?return=true", std::nullopt},
        {"about:blank", std::nullopt},
        {"", std::nullopt},
        // Not an address an engine makes.
        {"https://learn.example/li ve", std::nullopt},
        {"https://learn.example/live\n", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(address_for_browser(c.shown, true, kPlatform), c.opened) << c.shown;
}

TEST(AddressForBrowser, NothingWithoutTheLearnersClickOrWithoutAPlatform) {
    EXPECT_EQ(address_for_browser("https://learn.example/live", false, kPlatform), std::nullopt);
    EXPECT_EQ(address_for_browser("https://learn.example/live", true, ""), std::nullopt);
    EXPECT_EQ(
        address_for_browser("http://127.0.0.1:8765/live?app=true", true, "http://127.0.0.1:8765"),
        "http://127.0.0.1:8765/live");
}

TEST(OpenInBrowserLines, NameThePageWithoutQueryFragmentOrUserInfo) {
    EXPECT_EQ(opened_in_browser_line("https://u:p@learn.example/live?class=12&token=9#chat"),
              "Page opened in the browser: https://learn.example/live");
    EXPECT_EQ(not_opened_in_browser_line("https://learn.example/live?class=12",
                                         "No application is registered\n"),
              "Page not opened in the browser: https://learn.example/live (No application is "
              "registered?)");
    EXPECT_EQ(
        open_in_browser_ignored_line("sorvik://localhost/?return=true", true),
        "Open in browser ignored: the window shows no page of the platform (sorvik://localhost/)");
    EXPECT_EQ(open_in_browser_ignored_line("https://learn.example/live", false),
              "Open in browser ignored: no click or key asked for it");
    // A reason of any length or encoding stays within a line's bounds.
    for (const std::string& reason : {std::string(5000, 'x'), std::string(5000, '\xFF')})
        EXPECT_LT(not_opened_in_browser_line("https://learn.example/", reason).size(), 400U);
}

}  // namespace open_in_browser_test
}  // namespace sorvik::shell
