/*
 * Runs net::http_post, and send_heartbeat on top of it, against a local StubServer that each test
 * starts for itself. A test scripts the reply for a path, sends a request built by post_to, and
 * then compares both the response and the requests the server recorded. The script has to be in
 * place before the request goes out; a path without one still gets an answer, which the header and
 * heartbeat tests count on. Together the tests fix which outcomes are responses, whatever their
 * status, and which are errors with a text.
 */
#include <algorithm>
#include <vector>
#include <winsock2.h>

#include <gtest/gtest.h>

#include "device/heartbeat.hpp"
#include "net/http_client.hpp"
#include "support/stub_server.hpp"

namespace sorvik {
namespace {

using namespace std::string_literals;
using test::ScriptedReply;
using test::StubServer;

// Members not set here keep their defaults; tests that need a cut or stalled body switch that on
// afterwards.
ScriptedReply reply_with(int status, std::string body) {
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// The order of the headers matters: tests compare it with what arrives, and two of them replace
// the value at index 0, which has to stay X-Device-ID.
net::HttpRequest post_to(const std::string& url) {
    net::HttpRequest request;
    request.url = url;
    request.headers = {{"X-Device-ID", "id-1"},
                       {"X-Device-Type", "desktop"},
                       {"X-Device-OS", "Windows 10 (19045)"},
                       {"X-App-Version", "1.0.0"},
                       {"X-Is-Tauri-App", "true"},
                       {"Content-Type", "application/json"}};
    request.body = R"({"device_id":"id-1","timestamp":1700000000000})";
    return request;
}

// Sorts the headers the server saw into those the request named and the rest. The first group is
// compared as a whole list, so a header that is missing, doubled, moved or changed fails; the
// second may hold only the four names allowed below.
TEST(WinHttpPost, SendsHeadersInOrderWithTheBodyAndAddsNoneOfItsOwnChoosing) {
    StubServer server;
    auto request = post_to(server.base_url() + "/tauri/heartbeat?probe=1");
    request.headers[0].second = "\u00dcn\u00efc\u00f8de-id";  // UTF-8 bytes, sent as they are
    const auto response = net::http_post(request);
    ASSERT_TRUE(response.ok()) << response.error();

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/tauri/heartbeat?probe=1");
    EXPECT_EQ(seen[0].body, request.body);
    std::vector<std::pair<std::string, std::string>> ours;
    for (const auto& header : seen[0].headers) {
        const bool added_by_client =
            std::any_of(request.headers.begin(), request.headers.end(), [&](const auto& sent) {
                // Header names ignore case, so a name sent in other letters still counts as ours
                // and is then caught by the exact comparison at the end.
                return _stricmp(sent.first.c_str(), header.first.c_str()) == 0;
            });
        if (added_by_client) {
            ours.push_back(header);
        } else {
            // Only what HTTP itself needs; no agent string or accept list of the library's own.
            EXPECT_TRUE(header.first == "Host" || header.first == "Content-Length" ||
                        header.first == "Connection" || header.first == "Cache-Control")
                << header.first << ": " << header.second;
        }
    }
    EXPECT_EQ(ours, request.headers);
}

// A status such as 404 or 500 is a response, not a failure of the client, so ok() is expected in
// each row. 299 and 300 lie on either side of the end of the success range. The requests leave
// read_body_on_success at its default, which has to read the body: 200 must bring back "ok".
TEST(WinHttpPost, ReturnsEveryStatusWithItsBody) {
    struct Case {
        int status;
        std::string body;
    };
    const Case cases[] = {{200, "ok"},   {204, ""},     {299, "edge"}, {300, "multiple"},
                          {404, "nope"}, {500, "oops"}, {599, "odd"}};
    StubServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const std::string path = "/s" + std::to_string(c.status);
        server.reply(path, reply_with(c.status, c.body));
        const auto response = net::http_post(post_to(server.base_url() + path));
        ASSERT_TRUE(response.ok()) << response.error();
        EXPECT_EQ(response->status, c.status);
        EXPECT_EQ(response->body, c.body);
    }
}

// An upload whose status is the whole answer: once the server has accepted it, whatever happens
// to the body afterwards neither fails the request nor holds it up. The limit is far longer than
// any case needs, so a client that waited for a stalled body would fail with a timeout.
TEST(WinHttpPost, AcceptedUploadsCanLeaveTheBodyUnread) {
    const std::string big(256 * 1024, 'x');
    const auto cut = [&](int status) {
        ScriptedReply reply = reply_with(status, big);
        reply.cut_body = true;
        return reply;
    };
    const auto stalled = [&](int status) {
        ScriptedReply reply = reply_with(status, big);
        reply.stall_body = true;
        return reply;
    };
    // `reply` is what the server sends, `status` and `body` what the caller must get. They differ
    // on purpose: the "whole body" row sends "ok" and expects an empty body, since nobody asked to
    // read it.
    struct Case {
        const char* name;
        bool read_body_on_success;
        ScriptedReply reply;
        long status;
        std::string body;
    };
    // The flag applies to success only: with it off, the 500 row still has to deliver "oops", so
    // that the reason for a refusal is not lost.
    const Case cases[] = {
        {"whole body", false, reply_with(200, "ok"), 200, ""},
        {"cut body", false, cut(200), 200, ""},
        {"stalled body", false, stalled(200), 200, ""},
        {"no content", false, reply_with(204, ""), 204, ""},
        {"refusal is read", false, reply_with(500, "oops"), 500, "oops"},
        {"body read when asked for", true, reply_with(200, "ok"), 200, "ok"},
    };
    StubServer server;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a path of its own, /upload1 to /upload6, so requests_to(path) returns the
        // requests of that case alone.
        const std::string path = "/upload" + std::to_string(++n);
        server.reply(path, c.reply);
        auto request = post_to(server.base_url() + path);
        request.limits.total = std::chrono::seconds(30);
        request.read_body_on_success = c.read_body_on_success;

        const auto response = net::http_post(request);

        ASSERT_TRUE(response.ok()) << response.error();
        EXPECT_EQ(response->status, c.status);
        // A failure here would otherwise print a quarter megabyte of body.
        EXPECT_TRUE(response->body == c.body) << response->body.size() << " bytes of body";
        const auto seen = server.requests_to(path);
        // One request per case: a body that was cut or stalled must not make the client send the
        // upload again.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].planned_status, c.reply.status);
    }
}

// Whatever the server sends, the client keeps at most the first kMaxReplyBody bytes of a body;
// the status is the server's and a body past the bound is no failure.
TEST(WinHttpPost, KeepsAtMostTheBoundOfAnyBody) {
    std::string megabytes(4 * 1024 * 1024, 'x');
    // Puts a 'y' at 0, 1000, 2000 and so on, so the place a piece was taken from can be seen: one
    // starting at offset 500 would have its first 'y' at 500 instead of 0.
    for (std::size_t i = 0; i < megabytes.size(); i += 1000) megabytes[i] = 'y';  // a telling start
    // The oversized cases test something only while kMaxReplyBody is below 4 MiB; above that,
    // substr would return the whole text.
    const std::string at_bound = megabytes.substr(0, net::kMaxReplyBody);
    ScriptedReply cut = reply_with(503, megabytes);
    cut.cut_body = true;
    struct Case {
        const char* name;
        ScriptedReply reply;
        std::string body;
    };
    // The last row ends exactly on the bound, where losing one byte would show. The cut row
    // expects ok() although its body breaks off, because the client already has all it keeps.
    const Case cases[] = {
        {"accepted, megabytes", reply_with(200, megabytes), at_bound},
        {"refused, megabytes", reply_with(500, megabytes), at_bound},
        {"cut after the bound", cut, at_bound},
        {"exactly the bound", reply_with(200, at_bound), at_bound},
    };
    StubServer server;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/big" + std::to_string(++n);
        server.reply(path, c.reply);
        auto request = post_to(server.base_url() + path);
        request.limits.total = std::chrono::seconds(30);

        const auto response = net::http_post(request);

        ASSERT_TRUE(response.ok()) << response.error();
        EXPECT_EQ(response->status, c.reply.status);
        EXPECT_TRUE(response->body == c.body) << response->body.size() << " bytes of body";
    }
}

// Finds a port on which nobody listens: binding with port 0 lets the system choose a free one,
// getsockname reads it back, and closing the socket frees it again. The port is in network byte
// order until ntohs.
int closed_port() {
    // Winsock counts its startups, so this pair of calls does not shut it down for other users in
    // the process.
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    closesocket(s);
    WSACleanup();
    return ntohs(addr.sin_port);
}

// Each failure is reported with the WinHTTP code the text came from.
TEST(WinHttpPost, FailuresCarryTheLibrarysErrorText) {
    StubServer server;
    ScriptedReply hang;
    hang.never_answer = true;
    server.reply("/hang", hang);
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port());
    struct Case {
        std::string url;
        std::vector<std::string> codes;  // any one of them
    };
    // A text without a scheme and an ftp address are expected to give the same code.
    const Case cases[] = {
        {refused + "/tauri/heartbeat", {"(os error 12029)"}},
        // Wine on a busy machine sometimes hands up the socket's own time-out instead.
        {server.base_url() + "/hang", {"(os error 12002)", "(os error 10060)"}},
        {"not a url", {"(os error 12006)"}},
        {"ftp://127.0.0.1/x", {"(os error 12006)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto request = post_to(c.url);
        // Only a limit can end the /hang case, so both are kept short.
        request.limits = {std::chrono::milliseconds(1000), std::chrono::milliseconds(400)};
        const auto response = net::http_post(request);
        ASSERT_FALSE(response.ok());
        const auto code = std::find_if(c.codes.begin(), c.codes.end(), [&](const std::string& code) {
            return response.error().find(code) != std::string::npos;
        });
        ASSERT_NE(code, c.codes.end()) << response.error();
        // Asks for words besides the code: "(os error 12029)" has 16 characters, so with a
        // separating space the text must be at least 18 long.
        EXPECT_GT(response.error().size(), code->size() + 1) << response.error();
    }
    // The server has the unanswered request but never meant to answer it.
    const auto held = server.requests_to("/hang");
    // Exactly one: a request that timed out is not sent again.
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].planned_status, 0);
}

// Covers CR LF, LF alone, CR alone and NUL. The s suffix is needed for the last, as a plain
// literal would end at the NUL. The error names the header but leaves out its value.
TEST(WinHttpPost, HeaderThatWouldSplitIntoTwoIsRefusedBeforeSending) {
    StubServer server;
    for (const auto& value : {"id\r\nX-Injected: 1"s, "id\nX"s, "id\rX"s, "a\0b"s}) {
        auto request = post_to(server.base_url() + "/tauri/heartbeat");
        request.headers[0].second = value;
        const auto response = net::http_post(request);
        ASSERT_FALSE(response.ok());
        EXPECT_EQ(response.error(), "invalid HTTP header: X-Device-ID");
    }
    EXPECT_TRUE(server.requests().empty());
}

// The heartbeat end to end on this HTTP client: the device header set in order, the outcome texts.
TEST(WinHttpPost, HeartbeatReachesTheServerWithTheDeviceHeaders) {
    StubServer server;
    const DeviceInfo device{"id-\u00e9", "desktop", "Windows 10 (19045)", "1.0.0"};
    EXPECT_TRUE(send_heartbeat(server.base_url(), device).ok());
    server.reply("/tauri/heartbeat", reply_with(500, "oops"));
    const auto refused = send_heartbeat(server.base_url(), device);
    ASSERT_FALSE(refused.ok());
    // The text is built from the status; the reply's body, "oops", does not appear in it.
    EXPECT_EQ(refused.error(), "Heartbeat failed with status: 500 Internal Server Error");

    const auto seen = server.requests_to("/tauri/heartbeat");
    // Two calls, two requests: the refused heartbeat is not repeated.
    ASSERT_EQ(seen.size(), 2u);
    std::vector<std::string> names;
    for (const auto& [name, value] : seen[0].headers) {
        if (name.starts_with("X-") || name == "Content-Type") names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"X-Device-ID", "X-Device-Type", "X-Device-OS",
                                               "X-App-Version", "X-Is-Tauri-App", "Content-Type"}));
    // Stops before the timestamp's value, which this test leaves open.
    const std::string body_start = "{\"device_id\":\"id-\u00e9\",\"timestamp\":";
    EXPECT_TRUE(seen[0].body.starts_with(body_start)) << seen[0].body;
}

}  // namespace
}  // namespace sorvik
