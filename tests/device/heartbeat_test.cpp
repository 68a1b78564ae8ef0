/*
 * Checks the heartbeat against a local stub server, first as a single send and then as the
 * repeating loop. one_cycle captures what send_heartbeat prints and adds the error line, so
 * complete outputs can be compared for answers and transport failures. The loop tests run
 * run_heartbeat_loop on another thread through LoopRunner and steer it through the tracker and run
 * flag they share with it. Such a test has to clear the flag before its runner goes out of scope,
 * and collects the output once the loop has ended.
 */
#include "device/heartbeat.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "clock.hpp"
#include "support/stub_server.hpp"

namespace sorvik {
namespace {

using namespace std::chrono_literals;
using test::ScriptedReply;
using test::StubServer;

const DeviceInfo kDevice{"dev-1", "desktop", "Debian GNU/Linux 12", "1.0.0"};
constexpr const char* kPath = "/tauri/heartbeat";

// The lines the product prints for one cycle: send_heartbeat's own, then the loop's error line.
std::string one_cycle(const std::string& base_url, const net::HttpLimits& limits = {}) {
    testing::internal::CaptureStdout();
    const auto sent = send_heartbeat(base_url, kDevice, limits);
    // send_heartbeat hands a failure back as an error and does not print this line itself. A
    // successful cycle therefore has two lines and a failing status three.
    if (!sent) std::printf("Heartbeat error: %s\n", sent.error().c_str());
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(Heartbeat, LinesForEachKindOfAnswer) {
    // Success covers 200 to 299, so 299 and 300 mark the edge. The body is printed even when
    // empty, which leaves a space before the line break. A status without a known reason phrase,
    // such as 599, shows a placeholder in its place.
    const struct {
        int status;
        const char* body;
        const char* lines;
    } cases[] = {
        {200, "ok", "Sending heartbeat for device: dev-1\nHeartbeat successful: ok\n"},
        {204, "", "Sending heartbeat for device: dev-1\nHeartbeat successful: \n"},
        {299, "edge", "Sending heartbeat for device: dev-1\nHeartbeat successful: edge\n"},
        {300, "many",
         "Sending heartbeat for device: dev-1\n"
         "Heartbeat failed with status 300 Multiple Choices: many\n"
         "Heartbeat error: Heartbeat failed with status: 300 Multiple Choices\n"},
        {500, "oops",
         "Sending heartbeat for device: dev-1\n"
         "Heartbeat failed with status 500 Internal Server Error: oops\n"
         "Heartbeat error: Heartbeat failed with status: 500 Internal Server Error\n"},
        {599, "",
         "Sending heartbeat for device: dev-1\n"
         "Heartbeat failed with status 599 <unknown status code>: \n"
         "Heartbeat error: Heartbeat failed with status: 599 <unknown status code>\n"},
    };
    for (const auto& c : cases) {
        StubServer server;
        server.reply(kPath, ScriptedReply{.status = c.status, .body = c.body});
        EXPECT_EQ(one_cycle(server.base_url()), c.lines) << c.status;
    }
}

TEST(Heartbeat, TransportFailuresPrintTheClientText) {
    StubServer server;
    ScriptedReply hang;
    hang.never_answer = true;
    server.reply(kPath, hang);
    // Short limits let the server that never answers run into its timeout within a fraction of a
    // second.
    const net::HttpLimits short_limits{500ms, 300ms};
    const struct {
        const char* name;
        std::string base_url;
        const char* error_start;
    } cases[] = {
        {"refused", "http://127.0.0.1:" + std::to_string(test::closed_port()),
         "Heartbeat error: Couldn't connect to server: "},
        {"never answers", server.base_url(), "Heartbeat error: Timeout was reached: "},
    };
    for (const auto& c : cases) {
        const std::string out = one_cycle(c.base_url, short_limits);
        const std::string first = "Sending heartbeat for device: dev-1\n";
        // The sending line comes before the connection is attempted, so it appears even when the
        // connection is refused.
        ASSERT_EQ(out.substr(0, first.size()), first) << c.name;
        const std::string second = out.substr(first.size());
        EXPECT_EQ(second.rfind(c.error_start, 0), 0u) << c.name << ": " << second;
        // Exactly one line break after the first line means that the error line stands alone: with
        // no answer there is no status line.
        EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 1) << c.name << ": " << second;
    }
}

TEST(Heartbeat, RequestCarriesTheDeviceHeadersInOrderAndTheBody) {
    StubServer server;
    DeviceInfo device = kDevice;
    device.device_id = "";  // an empty id is still sent, as an empty header
    device.os = "Caf\u00e9 \"OS\"";
    testing::internal::CaptureStdout();
    // The clock is read on both sides of the call, so the timestamp can be bounded even if a
    // second passes meanwhile. With 50 before and 51 after, 50000 and 51000 are both accepted.
    const std::uint64_t before = now_seconds();
    ASSERT_TRUE(send_heartbeat(server.base_url(), device).ok());
    const std::uint64_t after = now_seconds();
    testing::internal::GetCapturedStdout();

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, kPath);
    std::vector<std::pair<std::string, std::string>> own;
    for (const auto& header : request.headers) {
        // These three describe the HTTP exchange and not the device. Skipping them leaves the
        // product's own headers, whose order is compared as well.
        if (header.first == "Host" || header.first == "Accept" || header.first == "Content-Length")
            continue;
        own.push_back(header);
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"X-Device-ID", ""},        {"X-Device-Type", "desktop"},
        {"X-Device-OS", device.os}, {"X-App-Version", "1.0.0"},
        {"X-Is-Tauri-App", "true"}, {"Content-Type", "application/json"}};
    EXPECT_EQ(own, expected);

    // Compact, device_id first, and a timestamp in whole seconds times 1000.
    const auto body = nlohmann::ordered_json::parse(request.body);
    // dump without an indent writes compact JSON, and ordered_json keeps the keys as they were
    // received where plain json would sort them. Equality therefore shows that the body had no
    // extra white space.
    EXPECT_EQ(request.body, body.dump());
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(body.begin().key(), "device_id");
    EXPECT_EQ(body["device_id"], "");
    ASSERT_TRUE(body["timestamp"].is_number_unsigned());
    const auto timestamp = body["timestamp"].get<std::uint64_t>();
    EXPECT_EQ(timestamp % 1000, 0u);
    EXPECT_GE(timestamp, before * 1000);
    EXPECT_LE(timestamp, after * 1000);
}

// Runs the loop on its own thread; `finished` reports whether it ended within `bound`.
class LoopRunner {
  public:
    // The async policy forces a separate thread. The future it returns waits in its destructor
    // until the loop ends, so a runner destroyed while the flag is still set would block the test.
    explicit LoopRunner(HeartbeatLoop loop)
        : done_(std::async(std::launch::async, run_heartbeat_loop, std::move(loop))) {}
    // This waits without stopping anything. The caller clears the run flag first, and a false
    // result means the loop is still running.
    bool finished(std::chrono::milliseconds bound) {
        return done_.wait_for(bound) == std::future_status::ready;
    }

  private:
    std::future<void> done_;
};

HeartbeatLoop make_loop(const StubServer& server, bool focused,
                        std::chrono::milliseconds interval) {
    // Both flags follow the one argument, so a loop starts either ready to send or entirely idle.
    TimeTrackerFields fields;
    fields.is_active = focused;
    fields.is_focused = focused;
    return {server.base_url(), kDevice,  std::make_shared<TimeTracker>(fields),
            make_run_flag(),   interval, {1000ms, 2000ms}};
}

TEST(HeartbeatLoop, SendsOnlyWhileActiveAndFocusedAndEndsWhenTheFlagClears) {
    StubServer server;
    auto loop = make_loop(server, false, 40ms);
    // The runner receives a copy of loop, but the tracker and the flag are held by pointer. These
    // handles therefore reach the same objects that the running thread uses.
    const auto tracker = loop.tracker;
    const auto running = loop.running;
    testing::internal::CaptureStdout();
    LoopRunner runner(loop);

    // Five intervals of 40 ms pass without a request, so an idle loop keeps waiting and sends
    // nothing.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(server.requests().empty());

    tracker->set_focus(true);
    // Polls for up to 100 times 20 ms, about two seconds, and moves on as soon as two requests
    // have arrived. A slow machine gets more time without slowing the usual run.
    for (int i = 0; i < 100 && server.requests().size() < 2; ++i) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_GE(server.requests().size(), 2u);

    tracker->set_focus(false);
    std::this_thread::sleep_for(100ms);  // lets a cycle already past its wait finish
    // Counted after the pause, because a request already under way when focus was lost may still
    // arrive. The count must then hold for another five intervals.
    const auto sent_while_focused = server.requests().size();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(server.requests().size(), sent_while_focused);

    running->store(false);
    EXPECT_TRUE(runner.finished(2000ms));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Heartbeat error"), std::string::npos) << out;
}

// The flag clears 100 ms into a 300 ms wait. The loop does not cut the wait short or look at the
// flag right after it, so one heartbeat still goes out before the loop ends. Checking the flag
// between the wait and the send would change this behaviour.
TEST(HeartbeatLoop, CloseDuringTheWaitStillSendsTheFollowingHeartbeat) {
    StubServer server;
    auto loop = make_loop(server, true, 300ms);
    const auto running = loop.running;
    testing::internal::CaptureStdout();
    LoopRunner runner(loop);

    std::this_thread::sleep_for(100ms);
    running->store(false);
    EXPECT_TRUE(runner.finished(3000ms));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(out, "Sending heartbeat for device: dev-1\nHeartbeat successful: \n");
}

TEST(HeartbeatLoop, PrintsTheErrorLineAndGoesOn) {
    StubServer server;
    server.reply(kPath, ScriptedReply{.status = 500, .body = "oops"});
    auto loop = make_loop(server, true, 30ms);
    const auto running = loop.running;
    testing::internal::CaptureStdout();
    LoopRunner runner(loop);
    for (int i = 0; i < 100 && server.requests().size() < 2; ++i) {
        std::this_thread::sleep_for(20ms);
    }
    running->store(false);
    // Waiting for the end also lets the second cycle print its last lines, since the server counts
    // a request before the client has reported the answer.
    EXPECT_TRUE(runner.finished(2000ms));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_GE(server.requests().size(), 2u);
    const std::string cycle =
        "Sending heartbeat for device: dev-1\n"
        "Heartbeat failed with status 500 Internal Server Error: oops\n"
        "Heartbeat error: Heartbeat failed with status: 500 Internal Server Error\n";
    // Compares the first two cycles only, because a third may have started before the flag was
    // cleared.
    EXPECT_EQ(out.substr(0, 2 * cycle.size()), cycle + cycle);
}

}  // namespace
}  // namespace sorvik
