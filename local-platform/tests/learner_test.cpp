// The stand-in's sign-in and the assignment it takes in: what the browsing window tests and the
// demo rely on, over HTTP as the window sends it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "assignment.hpp"
#include "learner.hpp"
#include "platform_fixture.hpp"

namespace sorvik::local_platform::test {
namespace {

// Posts the sign-in, sign-out and assignment forms as a browser encodes them, then checks the
// status, redirect, cookies and page text that come back. The cookie tests use their own httplib
// client because they need the raw headers, where Set-Cookie can appear more than once;
// set_cookies() collects all its values in turn. Uploads go through hand_in(), and pages are read
// with get(). learner_name() and assignment_checksum() are also called directly, which pins their
// rules apart from the server.
std::vector<std::string> set_cookies(const httplib::Response& res) {
    std::vector<std::string> out;
    const auto [first, last] = res.headers.equal_range("Set-Cookie");
    for (auto it = first; it != last; ++it) out.push_back(it->second);
    return out;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(PlatformTest, SignInKeepsTheNameForThirtyDaysAndMarksTheVisitForTheSessionOnly) {
    // httplib does not follow redirects unless told to, so the 303 and its Location stay visible
    // here.
    httplib::Client client(platform_->base_url());
    client.set_read_timeout(std::chrono::seconds(5));
    // The form decodes to "Ada <b>Lovelace". The angle brackets are dropped and the space is
    // stored as a plus, which gives the cookie value Ada+bLovelace.
    const auto result = client.Post("/sign-in", "name=Ada+%3Cb%3ELovelace&from=%2Fassignment",
                                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 303);
    EXPECT_EQ(result->get_header_value("Location"), "/assignment");
    // Comparing the whole list also rules out a further cookie. 2592000 seconds is 30 times 86400;
    // the visit cookie has no Max-Age, so the browser drops it with the session.
    EXPECT_EQ(set_cookies(*result),
              (std::vector<std::string>{
                  "sorvik_learner=Ada+bLovelace; Max-Age=2592000; Path=/; HttpOnly; SameSite=Lax",
                  "sorvik_visit=1; Path=/; HttpOnly; SameSite=Lax"}));

    // The greeting on the site's pages, and the way back where the learner came from only within
    // the site.
    const Page greeted = get("/secured-courses", {{"Cookie", "sorvik_learner=Ada+bLovelace"}});
    EXPECT_TRUE(has(greeted.body, "<span id=\"greeting\">Welcome back, Ada bLovelace</span>"));
    EXPECT_FALSE(has(greeted.body, "id=\"sign-in-link\""));
    EXPECT_TRUE(has(get("/secured-courses").body, "<a id=\"sign-in-link\" href=\"/sign-in\">"));
    // The field decodes to //evil.example, which begins with a slash like a local path but which
    // browsers take as another host. The redirect falls back to the course list.
    const auto elsewhere = client.Post("/sign-in", "name=Ada&from=%2F%2Fevil.example",
                                       "application/x-www-form-urlencoded");
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->get_header_value("Location"), "/secured-courses");
}

TEST_F(PlatformTest, ANameIsPlainTextOfBoundedLengthOrNoSignIn) {
    // Pairs a Cookie header with the name read from it. Percent signs, brackets and equals signs
    // are dropped, pluses become spaces, runs of spaces shrink to one and a trailing one goes. The
    // row of 100 letters holds only while kMaxNameBytes is at most 100.
    const std::pair<std::string, std::string> cases[] = {
        {"sorvik_learner=%3Cscript%3E", "3Cscript3E"},  // never decoded into markup
        {"sorvik_learner=<img+src=x>", "img srcx"},
        {"sorvik_learner=" + std::string(100, 'a'), std::string(kMaxNameBytes, 'a')},
        {"other=1; sorvik_learner=Grace++Hopper+", "Grace Hopper"},
        {"", ""},
    };
    for (const auto& [header, name] : cases) EXPECT_EQ(learner_name(header), name) << header;

    httplib::Client client(platform_->base_url());
    const auto refused =
        client.Post("/sign-in", "name=%3C%3E&from=%2F", "application/x-www-form-urlencoded");
    // The name decodes to "<>", of which nothing is left after the brackets are dropped, so it
    // counts as no name and sets no cookie.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_TRUE(set_cookies(*refused).empty());
    EXPECT_TRUE(has(refused->body, "Enter your name"));
}

TEST_F(PlatformTest, SignOutEndsBothCookies) {
    httplib::Client client(platform_->base_url());
    const auto result = client.Post("/sign-out", "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 303);
    // The path has to match the one used at sign-in, or the browser would keep the old cookies.
    EXPECT_EQ(set_cookies(*result), (std::vector<std::string>{"sorvik_learner=; Max-Age=0; Path=/",
                                                              "sorvik_visit=; Max-Age=0; Path=/"}));
}

TEST_F(PlatformTest, TheAssignmentPageHasAFileFormAndLinksThatOpenANewWindow) {
    const Page page = get("/assignment");
    ASSERT_EQ(page.status, 200);
    // The last two parts stop before their tag or attribute closes, so what follows them on the
    // page may change freely.
    for (const char* part : {
             "enctype=\"multipart/form-data\"",
             "<input type=\"file\" name=\"work\" id=\"assignment-file\" required>",
             "<a id=\"reading-list\" href=\"/tauri-news\" target=\"_blank\">",
             "<a id=\"other-site\" href=\"https://example.org/\" target=\"_blank\"",
             "href=\"mailto:tutor@sorvik.example",
         })
        EXPECT_TRUE(has(page.body, part)) << part;
    EXPECT_TRUE(has(get("/secured-courses").body, "<a href=\"/assignment\">Assignments</a>"));
}

class AssignmentTest : public PlatformTest {
  protected:
    // httplib omits the filename when it is empty, so the note travels as an ordinary field, and
    // an empty file_name sends the work without one too.
    httplib::Result hand_in(const std::string& file_name, const std::string& content,
                            const std::string& note = "") {
        httplib::Client client(platform_->base_url());
        client.set_read_timeout(std::chrono::seconds(10));
        client.set_write_timeout(std::chrono::seconds(10));
        httplib::MultipartFormDataItems items = {
            {"work", content, file_name, "application/octet-stream"},
            {"note", note, "", ""},
        };
        return client.Post("/assignment", items);
    }
};

TEST_F(AssignmentTest, TheReceiptNamesWhatArrived) {
    std::string content;
    // Since 7 is odd, the cast runs through all 256 byte values before repeating, zero bytes and
    // line breaks included, so an upload handled as text would not survive.
    for (int i = 0; i < 200'000; ++i) content.push_back(static_cast<char>(i * 7));
    const auto result = hand_in("answers <final>.pdf", content, "First try");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200);
    // Sixteen hex digits and the terminator. Leading zeros are kept, so the page has to pad its
    // checksum the same way.
    char checksum[17];
    std::snprintf(checksum, sizeof checksum, "%016llx",
                  static_cast<unsigned long long>(assignment_checksum(content)));
    for (const std::string& part : {
             std::string("<td id=\"received-name\">answers &lt;final&gt;.pdf</td>"),
             std::string("<td id=\"received-size\">200000 bytes</td>"),
             "<td id=\"received-checksum\">" + std::string(checksum) + "</td>",
             std::string("<td id=\"received-note\">First try</td>"),
         })
        EXPECT_TRUE(has(result->body, part)) << part;
}

TEST_F(AssignmentTest, TooLargeOrMissingFilesAreRefusedInWords) {
    // One byte over the limit is refused, while the upload of exactly the limit further down is
    // accepted, which fixes the limit as inclusive.
    const auto large = hand_in("big.bin", std::string(kMaxAssignmentBytes + 1, 'x'));
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 413);
    EXPECT_TRUE(has(large->body, "a file can be 10 MB at most")) << large->body.substr(0, 400);
    const auto at_limit = hand_in("limit.bin", std::string(kMaxAssignmentBytes, 'x'));
    ASSERT_TRUE(at_limit);
    EXPECT_EQ(at_limit->status, 200);

    const auto none = hand_in("", "");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 400);
    EXPECT_TRUE(has(none->body, "Choose a file to hand in."));
}

// The receipt test computes its expected checksum with this same function and would miss an error
// in it, so fixed values are needed here. Empty input returns the starting value, as no byte is
// mixed in.
TEST(AssignmentChecksum, IsFnv1a64) {
    EXPECT_EQ(assignment_checksum(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(assignment_checksum("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(assignment_checksum("foobar"), 0x85944171f73967e8ULL);
}

}  // namespace
}  // namespace sorvik::local_platform::test
