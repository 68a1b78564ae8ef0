// Where an address asked for in a new window goes, and the line that says so.
#include <gtest/gtest.h>

#include <string>

#include "shell/new_window_rule.hpp"

namespace sorvik::shell {
namespace {

constexpr const char* kLocal = "sorvik://localhost";
constexpr const char* kPlatform = "https://learn.example";

TEST(NewWindowTarget, ThePlatformAndTheProgramInTheWindowOtherSitesOutsideTheRestNowhere) {
    using enum NewWindowTarget;
    const std::pair<std::string, NewWindowTarget> cases[] = {
        {"https://learn.example/secured-courses/12", MainWindow},
        {"HTTPS://Learn.Example:443/x?app=true#top", MainWindow},
        {"sorvik://localhost/?return=true", MainWindow},
        {"https://learn.example:8443/", Browser},  // another port is another site
        {"http://learn.example/", Browser},        // so is the same host over http
        {"https://learn.example.evil.org/", Browser},
        {"https://learn.example@evil.org/", Browser},
        {"https://example.org/", Browser},
        {"http://127.0.0.1:9/", Browser},
        {"mailto:help@learn.example?subject=Hi", MailProgram},
        {"MailTo:help@learn.example", MailProgram},
        {"file:///home/learner/notes.pdf", Nowhere},
        {"data:text/html,<script>alert(1)</script>", Nowhere},
        {"javascript:alert(1)", Nowhere},
        {"blob:https://learn.example/5b1f", Nowhere},
        {"about:blank", Nowhere},
        {"sorvik://elsewhere/", Nowhere},
        {"ms-settings:privacy", Nowhere},
        {"tel:+4912345", Nowhere},
        {"https:///path", Nowhere},
        {"https://:443/", Nowhere},
        {"https:example.org", Nowhere},
        {"https:/example.org/https://example.org/", Nowhere},
        {"https://exa mple.org/", Nowhere},
        {"https://example.org/\n", Nowhere},
        {" https://example.org/", Nowhere},
        {"notes.html", Nowhere},
        {"//example.org/", Nowhere},
        {"1http://example.org/", Nowhere},
        {"", Nowhere},
    };
    for (const auto& [uri, target] : cases)
        EXPECT_EQ(new_window_target(uri, kLocal, kPlatform), target) << uri;
}

TEST(NewWindowTarget, ThePlatformOriginMayBeGivenAsABaseAddressOrBeMissing) {
    EXPECT_EQ(new_window_target("http://127.0.0.1:47613/courses", kLocal, "http://127.0.0.1:47613"),
              NewWindowTarget::MainWindow);
    EXPECT_EQ(new_window_target("https://learn.example/a", kLocal, "https://learn.example/app/"),
              NewWindowTarget::MainWindow);
    // No platform configured: nothing but the program's own pages stays.
    EXPECT_EQ(new_window_target("https://learn.example/a", kLocal, ""), NewWindowTarget::Browser);
    EXPECT_EQ(new_window_target("sorvik://localhost/", kLocal, ""), NewWindowTarget::MainWindow);
}

TEST(NewWindowLine, NamesWhereTheAddressWentWithoutWhatMayCarryAToken) {
    using enum NewWindowTarget;
    const std::tuple<NewWindowTarget, std::string, std::string> cases[] = {
        {MainWindow, "https://learn.example/x", ""},
        {Browser, "https://example.org/", "New window opened in the browser: https://example.org/"},
        {Browser, "https://example.org/a/b?token=secret#frag",
         "New window opened in the browser: https://example.org/a/b"},
        {Browser, "https://user:pass@example.org/p@q",
         "New window opened in the browser: https://example.org/p@q"},
        {MailProgram, "mailto:help@learn.example?subject=Hi&body=x",
         "New window opened in the mail program: mailto:help@learn.example"},
        {Nowhere, "javascript:alert(document.cookie)",
         "New window refused: the window does not open javascript addresses"},
        {Nowhere, "FILE:///etc/passwd",
         "New window refused: the window does not open file addresses"},
        {Nowhere, "about:blank", "New window refused: the window does not open about addresses"},
        {Nowhere, "notes.html",
         "New window refused: the window does not open addresses without a scheme"},
        {Nowhere, "", "New window refused: the window does not open addresses without a scheme"},
        {Nowhere, "https:///x", "New window refused: the window does not open malformed addresses"},
        {Nowhere, "x" + std::string(40, 'y') + ":z",
         "New window refused: the window does not open x" + std::string(31, 'y') + " addresses"},
    };
    for (const auto& [target, uri, line] : cases)
        EXPECT_EQ(new_window_line(target, uri), line) << uri;
}

TEST(NewWindowLine, APrintedAddressIsOneBoundedLineOfText) {
    const std::string long_path = "https://example.org/" + std::string(300, 'a');
    const std::string line = new_window_line(NewWindowTarget::Browser, long_path);
    EXPECT_LT(line.size(), 260u);
    EXPECT_TRUE(line.ends_with("a…"));
    // A cut never splits a character, and nothing ends the line early.
    const std::string accented = "https://example.org/" + std::string(179, 'a') + "é" + "bbb";
    EXPECT_TRUE(new_window_line(NewWindowTarget::Browser, accented).ends_with("a…"));
    EXPECT_EQ(new_window_line(NewWindowTarget::Browser, "https://example.org/a\x01\xff"),
              "New window opened in the browser: https://example.org/a?\xEF\xBF\xBD");
}

TEST(NewWindowFailureLine, SaysWhichProgramWasMissingAndWhy) {
    EXPECT_EQ(new_window_failure_line(NewWindowTarget::Browser, "https://example.org/?t=1",
                                      "No application is registered\nfor https"),
              "New window not opened in the browser: https://example.org/ "
              "(No application is registered?for https)");
    EXPECT_EQ(new_window_failure_line(NewWindowTarget::MailProgram, "mailto:a@b.example", "none"),
              "New window not opened in the mail program: mailto:a@b.example (none)");
}

}  // namespace
}  // namespace sorvik::shell
