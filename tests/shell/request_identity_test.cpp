// Which requests the engine gives the identity headers, and what it accepts as an identity.
#include <gtest/gtest.h>

#include "shell/request_identity.hpp"

namespace sorvik::shell {
namespace {

const HeaderList kHeaders = {{"X-Device-ID", "dev-1"},    {"X-Device-Type", "desktop"},
                             {"X-Device-OS", "Linux (x)"}, {"X-App-Version", "1.0.0"},
                             {"X-Is-Tauri-App", "true"}};

RequestIdentity identity() {
    auto made = make_request_identity("https://learn.example", kHeaders);
    EXPECT_TRUE(made.ok()) << made.error();
    return *made;
}

TEST(RequestIdentity, AcceptsAnOriginInItsPageFormAndDistinctSendableHeaders) {
    for (const char* origin : {"https://learn.example", "https://learn.example:8443",
                               "http://127.0.0.1:47613", "http://[::1]:8080"}) {
        const auto made = make_request_identity(origin, kHeaders);
        ASSERT_TRUE(made.ok()) << origin << ": " << made.error();
        EXPECT_EQ(made->origin, origin);
        EXPECT_EQ(made->headers, kHeaders);
    }
}

TEST(RequestIdentity, RefusesWhatIsNotAnIdentityAndSaysWhy) {
    struct Case {
        std::string origin;
        HeaderList headers;
        const char* error;
    };
    const auto with = [](std::string name, std::string value) {
        HeaderList headers = kHeaders;
        headers.emplace_back(std::move(name), std::move(value));
        return headers;
    };
    const Case cases[] = {
        {"", kHeaders, "not an http or https origin in its page form: \"\""},
        {"https://learn.example/", kHeaders, "not an http or https origin"},
        {"https://learn.example/courses", kHeaders, "not an http or https origin"},
        {"https://Learn.Example", kHeaders, "not an http or https origin"},
        {"https://learn.example:443", kHeaders, "not an http or https origin"},
        {"https://user@learn.example", kHeaders, "not an http or https origin"},
        {"https://learn.example?x", kHeaders, "not an http or https origin"},
        {"sorvik://localhost", kHeaders, "not an http or https origin"},
        {"ftp://learn.example", kHeaders, "not an http or https origin"},
        {"https://", kHeaders, "not an http or https origin"},
        {"https://learn.example", {}, "no header to add"},
        {"https://learn.example", HeaderList(17, {"X-A", "1"}), "more than 16 headers"},
        {"https://learn.example", with("", "v"), "not a header name: \"\""},
        {"https://learn.example", with("X Device", "v"), "not a header name: \"X Device\""},
        {"https://learn.example", with("X-Device:ID", "v"), "not a header name"},
        {"https://learn.example", with("X-D\xC3\xA9vice", "v"), "not a header name"},
        {"https://learn.example", with("X-Line", "a\nb"),
         "the value of X-Line is not one a page can send (a NUL, CR or LF, or a character past "
         "U+00FF)"},
        {"https://learn.example", with("X-Line", "a\rb"), "the value of X-Line is not"},
        {"https://learn.example", with("X-Line", std::string("a\0b", 3)), "the value of X-Line"},
        {"https://learn.example", with("X-Wide", "\xE6\x97\xA5"), "the value of X-Wide"},
        {"https://learn.example", with("x-device-id", "dev-2"), "header x-device-id named twice"},
    };
    for (const Case& c : cases) {
        const auto made = make_request_identity(c.origin, c.headers);
        ASSERT_FALSE(made.ok()) << c.origin << " / " << c.headers.back().first;
        EXPECT_EQ(made.error().rfind(c.error, 0), 0u) << made.error();
    }
}

// The decision the extension makes for every request: the platform's origin only, matched exactly
// (scheme, host and port) however the address is written, and redirects from it.
TEST(RequestIdentity, OnlyRequestsToTheOriginOrRedirectedFromItAreOpened) {
    const RequestIdentity id = identity();
    const std::pair<const char*, bool> cases[] = {
        {"https://learn.example", true},
        {"https://learn.example/", true},
        {"https://learn.example/secured-courses?app=true&device_id=x#top", true},
        {"https://learn.example:443/x", true},
        {"HTTPS://LEARN.EXAMPLE/x", true},
        {"https://learner@learn.example/", true},
        {"http://learn.example/", false},
        {"https://learn.example:8443/", false},
        {"https://www.learn.example/", false},
        {"https://learn.example.evil.example/", false},
        {"https://learn.example@evil.example/", false},
        {"https://evil.example/?next=https://learn.example/", false},
        {"https://evil.example/https://learn.example", false},
        {"blob:https://learn.example/1b4e28ba", false},
        {"data:text/plain,https://learn.example", false},
        {"sorvik://localhost/", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& [uri, opened] : cases) {
        EXPECT_EQ(concerns_identity(id, uri, ""), opened) << uri;
        // Redirected from elsewhere changes nothing; from the platform, every request is opened.
        EXPECT_EQ(concerns_identity(id, uri, "https://evil.example/"), opened) << uri;
        EXPECT_TRUE(concerns_identity(id, uri, "https://learn.example/out")) << uri;
    }
    // An identity nobody checked, with no origin, reaches nothing.
    EXPECT_FALSE(concerns_identity({"", kHeaders}, "about:blank", "about:blank"));
}

constexpr HeaderForm kForms[] = {HeaderForm::bytes_read_as_latin1, HeaderForm::text};

// On the platform each identity header is there once, with the identity's value, whatever the
// request held before; in either form an engine hands headers over.
TEST(RequestIdentity, RequestsToTheOriginGetEveryHeaderReplaced) {
    const RequestIdentity id = identity();
    std::vector<HeaderEdit> replaced;
    for (const auto& [name, value] : kHeaders)
        replaced.push_back({HeaderEdit::Kind::replace, name, value});
    for (const HeaderForm form : kForms) {
        EXPECT_EQ(identity_header_edits(id, "https://learn.example/", {}, form), replaced);
        EXPECT_EQ(identity_header_edits(id, "https://learn.example/api",
                                        {{"Accept", "*/*"},
                                         {"x-device-id", "the page's own, dev-1"},
                                         {"X-Device-Type", "desktop"}},
                                        form),
                  replaced);
        EXPECT_TRUE(
            identity_header_edits(id, "https://elsewhere.example/", {{"Accept", "*/*"}}, form)
                .empty());
    }
}

// A redirect from the platform elsewhere carries the request's headers along: what holds the
// identity's value is taken off, a header of the page's own under the same name stays.
TEST(RequestIdentity, ARedirectElsewhereLosesTheIdentityHeadersItCarried) {
    const RequestIdentity id = identity();
    const HeaderList carried = {{"Accept", "*/*"},
                                {"X-Device-ID", "dev-1"},
                                {"X-Device-OS", "the page's own"},
                                {"x-is-tauri-app", "true"}};
    for (const HeaderForm form : kForms)
        EXPECT_EQ(identity_header_edits(id, "https://elsewhere.example/", carried, form),
                  (std::vector<HeaderEdit>{{HeaderEdit::Kind::remove, "X-Device-ID", {}},
                                           {HeaderEdit::Kind::remove, "X-Is-Tauri-App", {}}}));
}

// What a page's Headers object takes, no more. WebKitGTK hands the extension UTF-8 and reads
// back one byte a character: every value outside ASCII of an opened request is handed back in
// that form, the identity's own included. WebView2 takes text back as text: only the identity's
// headers change, in UTF-8.
TEST(RequestIdentity, ValuesArePageSendableAndLeaveAsTheyCame) {
    const std::pair<std::string, bool> sendable[] = {
        {"", true},
        {"Debian GNU/Linux 12 (bookworm)", true},
        {"d\xC3\xA9v \xC2\xA0\xC3\xBF", true},  // é, no-break space, ÿ
        {"\xC4\x80", false},                    // U+0100
        {"\xE6\x97\xA5", false},                // a CJK character
        {"\xF0\x9F\x98\x80", false},            // an emoji
        {"\xC3", false},                        // cut short
        {"\xC3(", false},                       // no continuation byte
        {"\xC1\xA9", false},                    // overlong
        {"\xE9", false},                        // ISO 8859-1 given as such
        {"a\nb", false},
        {"a\rb", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& [value, ok] : sendable) EXPECT_EQ(sendable_header_value(value), ok) << value;

    const auto made =
        make_request_identity("https://learn.example", {{"X-Device-OS", "Syst\xC3\xA8me"}});
    ASSERT_TRUE(made.ok()) << made.error();
    const HeaderList page = {{"X-Name", "Jos\xC3\xA9"}, {"Accept", "*/*"}, {"X-Odd", "\xE6\x97\xA5"}};
    const HeaderList redirected = {{"X-Device-OS", "Syst\xC3\xA8me"}, {"X-Name", "Jos\xC3\xA9"}};
    using Kind = HeaderEdit::Kind;
    EXPECT_EQ(identity_header_edits(*made, "https://learn.example/", page,
                                    HeaderForm::bytes_read_as_latin1),
              (std::vector<HeaderEdit>{{Kind::replace, "X-Name", "Jos\xE9"},
                                       {Kind::replace, "X-Device-OS", "Syst\xE8me"}}));
    EXPECT_EQ(identity_header_edits(*made, "https://elsewhere.example/", redirected,
                                    HeaderForm::bytes_read_as_latin1),
              (std::vector<HeaderEdit>{{Kind::replace, "X-Name", "Jos\xE9"},
                                       {Kind::remove, "X-Device-OS", {}}}));
    EXPECT_EQ(identity_header_edits(*made, "https://learn.example/", page, HeaderForm::text),
              (std::vector<HeaderEdit>{{Kind::replace, "X-Device-OS", "Syst\xC3\xA8me"}}));
    EXPECT_EQ(
        identity_header_edits(*made, "https://elsewhere.example/", redirected, HeaderForm::text),
        (std::vector<HeaderEdit>{{Kind::remove, "X-Device-OS", {}}}));
}

TEST(RequestIdentity, UserScriptPatternsNameSchemeAndHostOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://learn.example", "https://learn.example/*"},
        {"https://learn.example:8443", "https://learn.example/*"},
        {"http://127.0.0.1:47613", "http://127.0.0.1/*"},
        {"http://[::1]", "http://[::1]/*"},
        {"http://[::1]:8080", "http://[::1]/*"},
        {"no origin", ""},
    };
    for (const auto& [origin, pattern] : cases) EXPECT_EQ(user_script_pattern(origin), pattern);
}

}  // namespace
}  // namespace sorvik::shell
