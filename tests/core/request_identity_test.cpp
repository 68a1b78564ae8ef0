// Which requests the engine gives the identity headers, and what it accepts as an identity.
#include <gtest/gtest.h>

#include "shell/request_identity.hpp"

namespace sorvik::shell {
namespace {

// Five headers with distinct names. Their order matters, because the tests below expect the edits
// to come back in the order of this list.
const HeaderList kHeaders = {{"X-Device-ID", "dev-1"},    {"X-Device-Type", "desktop"},
                             {"X-Device-OS", "Linux (x)"}, {"X-App-Version", "1.0.0"},
                             {"X-Is-Tauri-App", "true"}};

// Builds the identity that the later tests share. ASSERT_TRUE returns without a value on failure,
// which a function with a result cannot do, so a refusal is recorded with EXPECT_TRUE.
RequestIdentity identity() {
    auto made = make_request_identity("https://learn.example", kHeaders);
    EXPECT_TRUE(made.ok()) << made.error();
    return *made;
}

// The accepted origins are in lower case, give a port only where it is not the scheme's default,
// and have nothing after the host and port. They must come back character for character.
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
    // Appends one header to a copy of the five valid ones. That makes six, well within the limit
    // of 16, so the appended header is the sole cause of the refusal.
    const auto with = [](std::string name, std::string value) {
        HeaderList headers = kHeaders;
        headers.emplace_back(std::move(name), std::move(value));
        return headers;
    };
    // The error column holds the start of the message, so some rows stop early. The 17 identical
    // X-A headers also repeat a name, yet the count is what gets reported, so it has to be checked
    // before duplicates. x-device-id clashes with X-Device-ID because header names are compared
    // without regard to case, and the message quotes the later spelling. The NUL row passes a
    // length of 3, since a plain literal would end at the NUL.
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
        {"https://learn.example", with("X-Line", "a\nb"), "the value of X-Line holds a NUL, CR or LF"},
        {"https://learn.example", with("X-Line", "a\rb"), "the value of X-Line holds"},
        {"https://learn.example", with("X-Line", std::string("a\0b", 3)), "the value of X-Line"},
        {"https://learn.example", with("x-device-id", "dev-2"), "header x-device-id named twice"},
    };
    for (const Case& c : cases) {
        const auto made = make_request_identity(c.origin, c.headers);
        ASSERT_FALSE(made.ok()) << c.origin << " / " << c.headers.back().first;
        // rfind with position 0 can match nowhere but at the start, which makes this a prefix
        // test.
        EXPECT_EQ(made.error().rfind(c.error, 0), 0u) << made.error();
    }
}

// The decision the extension makes for every request: replaced on the platform's origin only,
// matched exactly (scheme, host and port) however the address is written.
TEST(RequestIdentity, OnlyRequestsToTheOriginGetTheHeadersEachReplacedOnce) {
    const RequestIdentity id = identity();
    // Plays a request that carries none of the identity headers: the lookup has no value for
    // whatever name it is asked.
    const auto nothing = [](std::string_view) { return std::optional<std::string>(); };
    std::vector<HeaderEdit> replaced;
    for (const auto& [name, value] : kHeaders)
        replaced.push_back({HeaderEdit::Kind::replace, name, value});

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
    // The third argument tells whether the request was redirected. With false, a request elsewhere
    // gets an empty list and no removals.
    for (const auto& [uri, gets] : cases)
        EXPECT_EQ(identity_header_edits(id, uri, false, nothing),
                  gets ? replaced : std::vector<HeaderEdit>{})
            << uri;

    // Redirected to the platform, a request gets them like any other.
    EXPECT_EQ(identity_header_edits(id, "https://learn.example/next", true, nothing), replaced);
    // An identity nobody checked, with no origin, reaches nothing.
    EXPECT_TRUE(identity_header_edits({"", kHeaders}, "about:blank", false, nothing).empty());
}

// A redirect from the platform elsewhere carries the request's headers along: what holds the
// identity's value is taken off, a header of the page's own under the same name stays.
TEST(RequestIdentity, ARedirectElsewhereLosesTheIdentityHeadersItCarried) {
    const RequestIdentity id = identity();
    // Covers the three outcomes of a lookup: X-Device-ID and X-Is-Tauri-App hold the identity's
    // value, X-Device-OS holds another one, and X-Device-Type and X-App-Version are absent.
    const auto carried = [](std::string_view name) -> std::optional<std::string> {
        if (name == "X-Device-ID") return "dev-1";
        if (name == "X-Device-OS") return "the page's own";
        if (name == "X-Is-Tauri-App") return "true";
        return std::nullopt;
    };
    // Absent headers need no edit, so two of the five remain, in the order of kHeaders. A remove
    // edit leaves its value empty.
    const std::vector<HeaderEdit> removed = {{HeaderEdit::Kind::remove, "X-Device-ID", {}},
                                             {HeaderEdit::Kind::remove, "X-Is-Tauri-App", {}}};
    EXPECT_EQ(identity_header_edits(id, "https://elsewhere.example/", true, carried), removed);
    // Without a redirect a request elsewhere is the page's business.
    EXPECT_TRUE(identity_header_edits(id, "https://elsewhere.example/", false, carried).empty());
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
