#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "support/stub_server.hpp"

namespace sorvik::net {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;
using test::ScriptedReply;
using test::StubServer;

// Only the headers the caller set; curl adds Host, Accept and Content-Length itself.
Headers without_transport_headers(const Headers& headers) {
    Headers own;
    for (const auto& header : headers) {
        if (header.first == "Host" || header.first == "Accept" || header.first == "Content-Length")
            continue;
        own.push_back(header);
    }
    return own;
}

TEST(StatusText, ReasonPhrasesAndUnknownCodes) {
    const struct {
        long status;
        const char* text;
    } cases[] = {
        {100, "100 Continue"},
        {103, "103 Early Hints"},
        {200, "200 OK"},
        {203, "203 Non-Authoritative Information"},
        {204, "204 No Content"},
        {226, "226 IM Used"},
        {308, "308 Permanent Redirect"},
        {404, "404 Not Found"},
        {413, "413 Content Too Large"},
        {416, "416 Range Not Satisfiable"},
        {421, "421 Misdirected Request"},
        {422, "422 Unprocessable Content"},
        {425, "425 Too Early"},
        {451, "451 Unavailable For Legal Reasons"},
        {500, "500 Internal Server Error"},
        {510, "510 Not Extended"},
        {511, "511 Network Authentication Required"},
        // Reserved as "(Unused)" in the registry, or not in it at all.
        {306, "306 <unknown status code>"},
        {418, "418 <unknown status code>"},
        {104, "104 <unknown status code>"},
        {299, "299 <unknown status code>"},
        {509, "509 <unknown status code>"},
        {599, "599 <unknown status code>"},
        {0, "0 <unknown status code>"},
    };
    for (const auto& c : cases) EXPECT_EQ(status_text(c.status), c.text) << c.status;
}

TEST(HttpPost, SendsHeadersInOrderAndBodyAndReturnsStatusAndBody) {
    StubServer server;
    server.reply("/echo", ScriptedReply{.status = 201, .body = "made \xC3\xA9"});
    const Headers headers = {{"X-Zulu", "1"},
                             {"X-Alpha", "two words"},
                             {"X-Empty", ""},
                             {"X-Mid", "caf\xC3\xA9"},
                             {"Content-Type", "application/json"}};
    const std::string body = std::string("{\"a\":\"\0b\"}", 10);

    const auto result = http_post({server.base_url() + "/echo?x=1", headers, body, {}});

    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->status, 201);
    EXPECT_EQ(result->body, "made \xC3\xA9");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/echo?x=1");
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(without_transport_headers(requests[0].headers), headers);
}

TEST(HttpPost, ReturnsFailureStatusesAsResponses) {
    StubServer server;
    server.reply("/fail", ScriptedReply{.status = 500, .body = "oops"});
    const auto result = http_post({server.base_url() + "/fail", {}, "{}", {}});
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->status, 500);
    EXPECT_EQ(result->body, "oops");
}

// An upload whose status is the whole answer: once the server has accepted it, whatever happens
// to the body afterwards neither fails the request nor holds it up. The limit is far longer than
// any case needs, so a client that waited for a stalled body would fail with a timeout.
TEST(HttpPost, AcceptedUploadsCanLeaveTheBodyUnread) {
    StubServer server;
    // Cut or stalled halfway, which is inside kMaxReplyBody: a client that reads the body sees it.
    const std::string big(kMaxReplyBody * 3 / 2, 'x');
    const auto cut = [&](int status) {
        return ScriptedReply{.status = status, .body = big, .cut_body = true};
    };
    const auto stalled = [&](int status) {
        return ScriptedReply{.status = status, .body = big, .stall_body = true};
    };
    const std::string partial = "Transferred a partial file";
    struct Case {
        const char* name;
        bool read_body_on_success;
        ScriptedReply reply;
        Headers headers;
        long status;                // 0: the request fails
        std::string body_or_error;  // the body read, or how the error text starts
    };
    const Case cases[] = {
        {"whole body", false, {.status = 200, .body = "ok"}, {}, 200, ""},
        {"cut body", false, cut(200), {}, 200, ""},
        {"stalled body", false, stalled(200), {}, 200, ""},
        {"no content", false, {.status = 204, .body = ""}, {}, 204, ""},
        {"stalled after 100 Continue", false, stalled(201), {{"Expect", "100-continue"}}, 201, ""},
        {"refusal is read", false, {.status = 500, .body = "oops"}, {}, 500, "oops"},
        {"cut refusal", false, cut(500), {}, 0, partial},
        {"cut body read as always", true, cut(200), {}, 0, partial},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/upload" + std::to_string(++n);
        server.reply(path, c.reply);
        HttpRequest request{server.base_url() + path, c.headers, "{}", {}};
        request.limits.total = std::chrono::seconds(30);
        request.read_body_on_success = c.read_body_on_success;

        const auto result = http_post(request);

        if (c.status == 0) {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().rfind(c.body_or_error, 0), 0u) << result.error();
        } else {
            ASSERT_TRUE(result.ok()) << result.error();
            EXPECT_EQ(result->status, c.status);
            // A failure here would otherwise print a hundred kilobytes of body.
            EXPECT_TRUE(result->body == c.body_or_error) << result->body.size() << " bytes of body";
        }
        const auto seen = server.requests_to(path);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].planned_status, c.reply.status);
    }
}

// Whatever the server sends, the client keeps at most the first kMaxReplyBody bytes of a body;
// the status is the server's and a body past the bound is no failure.
TEST(HttpPost, KeepsAtMostTheBoundOfAnyBody) {
    StubServer server;
    std::string megabytes(4 * 1024 * 1024, 'x');
    for (std::size_t i = 0; i < megabytes.size(); i += 1000) megabytes[i] = 'y';  // a telling start
    const std::string at_bound = megabytes.substr(0, kMaxReplyBody);
    const struct {
        const char* name;
        ScriptedReply reply;
        std::string body;
    } cases[] = {
        {"accepted, megabytes", {.status = 200, .body = megabytes}, at_bound},
        {"refused, megabytes", {.status = 500, .body = megabytes}, at_bound},
        {"cut after the bound", {.status = 503, .body = megabytes, .cut_body = true}, at_bound},
        {"exactly the bound", {.status = 200, .body = at_bound}, at_bound},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/big" + std::to_string(++n);
        server.reply(path, c.reply);
        HttpRequest request{server.base_url() + path, {}, "{}", {}};
        request.limits.total = std::chrono::seconds(30);

        const auto result = http_post(request);

        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(result->status, c.reply.status);
        EXPECT_TRUE(result->body == c.body) << result->body.size() << " bytes of body";
    }
}

TEST(HttpPost, TransportFailuresAreErrorsWithTheLibraryText) {
    StubServer server;
    ScriptedReply hang;
    hang.never_answer = true;
    server.reply("/hang", hang);
    const HttpLimits short_limits{std::chrono::milliseconds(500), std::chrono::milliseconds(300)};
    const struct {
        const char* name;
        std::string url;
        const char* starts_with;
    } cases[] = {
        {"refused", "http://127.0.0.1:" + std::to_string(test::closed_port()) + "/x",
         "Couldn't connect to server: "},
        {"never answers", server.base_url() + "/hang", "Timeout was reached: "},
        {"not a URL", "http://exa mple/", "URL using bad/illegal format"},
    };
    for (const auto& c : cases) {
        const auto result = http_post({c.url, {}, "{}", short_limits});
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().rfind(c.starts_with, 0), 0u) << c.name << ": " << result.error();
        EXPECT_EQ(result.error().find('\n'), std::string::npos) << c.name;
    }
    // The server has the unanswered request but never meant to answer it.
    const auto held = server.requests_to("/hang");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].planned_status, 0);
}

TEST(HttpPost, RefusesHeaderValuesThatWouldBreakTheHeaderBlock) {
    StubServer server;
    const std::string values[] = {"id\r\nX-Injected: 1", "id\nmore", std::string("a\0b", 3)};
    for (const auto& value : values) {
        const auto result = http_post({server.base_url() + "/x", {{"X-Device-ID", value}}, "", {}});
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), "Invalid value for the HTTP header X-Device-ID");
    }
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace sorvik::net
