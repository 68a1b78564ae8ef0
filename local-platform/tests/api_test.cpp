/*
 * Exercises the platform over HTTP through the PlatformTest fixture, and PlatformRecords and the
 * choice of port directly. A typical case sets a rule with control, sends a heartbeat or a bulk
 * update with post, and reads the effect back from status(). Rules and records both last until a
 * reset, so the order of the calls within a test matters. The totals expected all follow from
 * kBulk, which carries two sessions and 360 of learning time.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform_fixture.hpp"
#include "records.hpp"

namespace sorvik::local_platform::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::string kHeartbeat = R"({"device_id":"dev-42","timestamp":1765000000000})";
// The two durations, 300 and 60, add up to the total_time of 360. The second session has a null
// end_time, as one still running, so both forms go through the reader. These times are in seconds,
// a thousandth of the heartbeat's milliseconds.
const std::string kBulk =
    R"({"device_id":"dev-42","last_sync":1765000000,"sessions":[)"
    R"({"duration":300,"end_time":1765000300,"start_time":1765000000},)"
    R"({"duration":60,"end_time":null,"start_time":1765000400}],"total_time":360})";

TEST_F(PlatformTest, HeartbeatsAreRecordedWithTheirHeaders) {
    for (int i = 0; i < 2; ++i) {
        const auto answer = post("/tauri/heartbeat", kHeartbeat);
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_EQ(answer->status, 200);
        const json body = json::parse(answer->body);
        EXPECT_EQ(body["status"], "ok");
        EXPECT_EQ(body["device_id"], "dev-42");
    }
    // Taken by value, so that the references into it below do not depend on what status()
    // returned.
    const json device = status()["devices"]["dev-42"];
    EXPECT_EQ(device["heartbeat_count"], 2);
    ASSERT_EQ(device["heartbeats"].size(), 2u);
    // New entries go to the back, so index 1 is the second heartbeat. The size is asserted first
    // because reading past the end of a const JSON array is undefined.
    const json& last = device["heartbeats"][1];
    EXPECT_EQ(last["timestamp"], 1765000000000u);
    EXPECT_EQ(last["status"], 200);
    EXPECT_GT(last["received_at_ms"].get<std::uint64_t>(), 0u);
    for (const auto& [name, value] : device_header_set(kDevice)) {
        EXPECT_EQ(last["headers"][name], value) << name;
    }
    // The recorded headers are to be those of the request itself; REMOTE_ADDR describes the
    // connection instead.
    EXPECT_FALSE(last["headers"].contains("REMOTE_ADDR"));
    // However many heartbeats arrive, they add no learning time.
    EXPECT_EQ(device["total_time"], 0);
}

TEST_F(PlatformTest, BulkUpdatesAddUpPerDevice) {
    ASSERT_EQ(post("/tauri/bulk-time-update", kBulk)->status, 200);
    // An empty list of sessions is valid: the 45 still counts, with a session_count of 0.
    const std::string other =
        R"({"device_id":"dev-7","last_sync":0,"sessions":[],"total_time":45})";
    const auto answer = post("/tauri/bulk-time-update", other);
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(json::parse(answer->body)["total_time"], 45);
    ASSERT_EQ(post("/tauri/bulk-time-update", kBulk)->status, 200);

    const json devices = status()["devices"];
    // Two updates without a key both count: 2 * 360 = 720, and 2 * 2 = 4 sessions.
    EXPECT_EQ(devices["dev-42"]["total_time"], 720);
    EXPECT_EQ(devices["dev-42"]["session_count"], 4);
    EXPECT_EQ(devices["dev-42"]["bulk_update_count"], 2);
    const json& update = devices["dev-42"]["bulk_updates"][0];
    EXPECT_EQ(update["last_sync"], 1765000000);
    EXPECT_TRUE(update["sessions"][1]["end_time"].is_null());
    EXPECT_EQ(update["sessions"][0]["end_time"], 1765000300);
    EXPECT_EQ(update["headers"]["X-Device-ID"], "dev-42");
    EXPECT_EQ(devices["dev-7"]["total_time"], 45);
    EXPECT_EQ(devices["dev-7"]["session_count"], 0);
}

TEST_F(PlatformTest, MalformedBodiesAreRefusedAndListed) {
    // The reason need only be part of the message. Where a body is an object, just one member is
    // wrong or missing, so the message shows which check refused it.
    const struct {
        const char* path;
        const char* body;
        const char* reason;
    } cases[] = {
        {"/tauri/heartbeat", "", "body is not JSON"},
        {"/tauri/heartbeat", "[1]", "body is not a JSON object"},
        {"/tauri/heartbeat", R"({"timestamp":1})", "\"device_id\" must be a string"},
        {"/tauri/heartbeat", R"({"device_id":"d","timestamp":-1})", "\"timestamp\""},
        {"/tauri/heartbeat", R"({"device_id":"d","timestamp":1.5})", "\"timestamp\""},
        {"/tauri/bulk-time-update", R"({"device_id":"d","last_sync":0,"total_time":1})",
         "\"sessions\" must be an array"},
        {"/tauri/bulk-time-update",
         R"({"device_id":"d","last_sync":0,"total_time":1,"sessions":[{"start_time":1,"duration":1}]})",
         "\"end_time\""},
        {"/tauri/bulk-time-update",
         R"({"device_id":"d","last_sync":0,"total_time":"9","sessions":[]})", "\"total_time\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto answer = post(c.path, c.body);
        ASSERT_TRUE(answer.ok());
        EXPECT_EQ(answer->status, 400);
        EXPECT_NE(json::parse(answer->body)["message"].get<std::string>().find(c.reason),
                  std::string::npos);
    }
    const json now = status();
    // Some of these bodies do carry a device_id, yet a refused one must not create a device.
    EXPECT_TRUE(now["devices"].empty());
    ASSERT_EQ(now["rejected"].size(), std::size(cases));
    EXPECT_EQ(now["rejected"][0]["path"], "/tauri/heartbeat");
}

TEST_F(PlatformTest, StatusPageListsDevicesAndRefreshesItself) {
    ASSERT_EQ(post("/tauri/heartbeat", kHeartbeat)->status, 200);
    ASSERT_EQ(post("/tauri/bulk-time-update", kBulk)->status, 200);
    const Page page = get("/status");
    ASSERT_EQ(page.status, 200);
    // The 360 of kBulk is shown as minutes and seconds, hence "6 min 0 s".
    for (const char* shown : {"<meta http-equiv=\"refresh\" content=\"3\">", "dev-42", "6 min 0 s",
                              "<dt>X-Is-Tauri-App</dt><dd>true</dd>"}) {
        EXPECT_NE(page.body.find(shown), std::string::npos) << shown;
    }
}

// What each request of the site carried, header by header, as a test reads it back; a reset
// forgets it, and the tooling's own calls are not listed.
TEST_F(PlatformTest, EveryRequestIsListedWithTheHeadersItCame) {
    // The same header goes out twice with different values, which a map of headers could not show;
    // both must come back, in the order sent.
    ASSERT_EQ(get("/secured-courses?app=true", {{"X-Device-ID", "a"}, {"X-Device-ID", "b"},
                                                {"X-Is-Tauri-App", "true"}})
                  .status,
              200);
    ASSERT_EQ(post("/tauri/heartbeat", kHeartbeat)->status, 200);
    ASSERT_EQ(get("/status.json").status, 200);
    const Page listed = get("/__requests");
    ASSERT_EQ(listed.status, 200);
    const json requests = json::parse(listed.body);
    // Only the page and the heartbeat count: the call to /status.json and the one reading the list
    // are tooling.
    ASSERT_EQ(requests.size(), 2u) << requests.dump();
    EXPECT_EQ(requests[0]["method"], "GET");
    EXPECT_EQ(requests[0]["target"], "/secured-courses?app=true");
    std::vector<std::string> ids;
    for (const json& pair : requests[0]["headers"]) {
        EXPECT_NE(pair[0], "REMOTE_ADDR");
        if (pair[0] == "X-Device-ID") ids.push_back(pair[1]);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
    EXPECT_GT(requests[0]["answered_at_ms"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(requests[1]["method"], "POST");
    EXPECT_EQ(requests[1]["target"], "/tauri/heartbeat");

    ASSERT_EQ(control({{"reset", true}}), 200);
    // Compared with an empty array, so a null would fail. It also shows that the reset itself was
    // not listed.
    EXPECT_EQ(json::parse(get("/__requests").body), json::array());
}

TEST_F(PlatformTest, ControlMakesAPathFailWithoutCountingIt) {
    ASSERT_EQ(control({{"path", "/tauri/bulk-time-update"}, {"status", 500}}), 200);
    const auto refused = post("/tauri/bulk-time-update", kBulk);
    ASSERT_TRUE(refused.ok());
    EXPECT_EQ(refused->status, 500);
    // The rule named no body, so the platform makes one up from the status.
    EXPECT_EQ(refused->body, "Simulated failure: 500 Internal Server Error");
    EXPECT_EQ(post("/tauri/heartbeat", kHeartbeat)->status, 200);  // other paths unaffected

    // Here the body is given and empty, which must be kept apart from a body left out.
    ASSERT_EQ(control({{"path", "/tauri/heartbeat"}, {"status", 204}, {"body", ""}}), 200);
    const auto empty = post("/tauri/heartbeat", kHeartbeat);
    EXPECT_EQ(empty->status, 204);
    EXPECT_EQ(empty->body, "");

    const json device = status()["devices"]["dev-42"];
    // The refused update is still recorded, with its 500, but adds nothing to the total.
    EXPECT_EQ(device["bulk_update_count"], 1);
    EXPECT_EQ(device["bulk_updates"][0]["status"], 500);
    EXPECT_EQ(device["total_time"], 0);  // the client keeps time the server refused
    EXPECT_EQ(device["heartbeats"][1]["status"], 204);

    ASSERT_EQ(control({{"reset", true}}), 200);
    // The reset removes the rules as well as the records, as the 200 on the next line shows.
    EXPECT_TRUE(status()["devices"].empty());
    EXPECT_EQ(post("/tauri/bulk-time-update", kBulk)->status, 200);
}

TEST_F(PlatformTest, ControlWithoutPathAppliesToEveryOtherPath) {
    ASSERT_EQ(control({{"status", 503}}), 200);
    // The rule with a path wins over the one without: heartbeats get 201 while the other paths,
    // pages included, get 503.
    ASSERT_EQ(control({{"path", "/tauri/heartbeat"}, {"status", 201}}), 200);
    EXPECT_EQ(post("/tauri/bulk-time-update", kBulk)->status, 503);
    EXPECT_EQ(post("/tauri/heartbeat", kHeartbeat)->status, 201);
    EXPECT_EQ(get("/live").status, 503);
    // Tests must still be able to look and to undo.
    EXPECT_EQ(get("/status.json").status, 200);
    EXPECT_EQ(control({{"reset", true}}), 200);
    EXPECT_EQ(get("/live").status, 200);
}

TEST_F(PlatformTest, DelayedAnswerOutlastsAShortClientLimit) {
    ASSERT_EQ(control({{"path", "/tauri/heartbeat"}, {"delay_ms", 3000}}), 200);
    // The client gives up after 200 ms, long before the 3000 ms are over, so the call fails
    // without any status.
    EXPECT_FALSE(post("/tauri/heartbeat", kHeartbeat, 200ms).ok());
    ASSERT_EQ(control({{"path", "/tauri/heartbeat"}, {"delay_ms", 50}}), 200);
    EXPECT_EQ(post("/tauri/heartbeat", kHeartbeat)->status, 200);
}

TEST_F(PlatformTest, NeverAnsweringHoldsUntilResetAndStillStopsPromptly) {
    ASSERT_EQ(control({{"path", "/tauri/bulk-time-update"}, {"never_answer", true}}), 200);
    EXPECT_FALSE(post("/tauri/bulk-time-update", kBulk, 300ms).ok());
    // The request arrived even though it got no answer.
    EXPECT_EQ(status()["devices"]["dev-42"]["bulk_updates"][0]["status"], 0);

    // A held request is let go by a reset.
    auto held = std::async(std::launch::async,
                           [this] { return post("/tauri/bulk-time-update", kBulk, 10s); });
    // Waits until the second update has been recorded; a reset sent earlier would find nothing to
    // let go. The first of the two is the one that timed out above. wait_for doubles as the pause
    // between polls and ends the test if the request returns too soon.
    while (status()["devices"]["dev-42"]["bulk_update_count"] != 2) {
        ASSERT_EQ(held.wait_for(10ms), std::future_status::timeout);
    }
    ASSERT_EQ(control({{"reset", true}}), 200);
    ASSERT_EQ(held.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(held.get()->status, 503);

    // And by stopping the server.
    ASSERT_EQ(control({{"never_answer", true}}), 200);
    auto hanging = std::async(std::launch::async,
                              [this] { return post("/tauri/heartbeat", kHeartbeat, 10s); });
    // The reset emptied the devices, so dev-42 can only reappear once this new heartbeat has
    // arrived and is being held.
    while (!status()["devices"].contains("dev-42")) {
        ASSERT_EQ(hanging.wait_for(10ms), std::future_status::timeout);
    }
    // stop() runs on its own thread so that its time can be limited. The 3 s are well below the
    // client's 10 s, so a pass cannot come from the client giving up.
    auto stopped = std::async(std::launch::async, [this] { platform_->stop(); });
    EXPECT_EQ(stopped.wait_for(3s), std::future_status::ready);
    EXPECT_EQ(hanging.wait_for(3s), std::future_status::ready);
}

TEST_F(PlatformTest, HeldRequestsAreBounded) {
    ASSERT_EQ(control({{"path", "/tauri/heartbeat"}, {"never_answer", true}}), 200);
    std::vector<std::future<Result<net::HttpResponse>>> held;
    // Of the 12 requests, 8 are held and the other 4 must get a 503 at once.
    for (int i = 0; i < 12; ++i) {
        held.push_back(std::async(std::launch::async,
                                  [this] { return post("/tauri/heartbeat", kHeartbeat, 10s); }));
    }
    // Past the bound, requests are turned away at once rather than starving the server.
    std::vector<bool> answered(held.size(), false);
    int busy = 0;
    // Shorter than the 10 s limit of the requests, so held ones do not time out while this loop is
    // counting.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (busy < 4 && std::chrono::steady_clock::now() < deadline) {
        for (std::size_t i = 0; i < held.size(); ++i) {
            if (answered[i] || held[i].wait_for(1ms) != std::future_status::ready) continue;
            answered[i] = true;
            const auto answer = held[i].get();
            if (answer.ok() && answer->status == 503) ++busy;
        }
    }
    EXPECT_EQ(busy, 4);
    // With all the places for held requests taken, the server must still have room for others.
    EXPECT_EQ(get("/status.json").status, 200);
    // Lets the held requests go. The futures come from std::async and wait in their destructors,
    // so without this the test would last until the clients' own limit.
    EXPECT_EQ(control({{"reset", true}}), 200);
}

TEST_F(PlatformTest, ControlRefusesWhatItDoesNotUnderstand) {
    // The misspelt key is meant: an unknown name must be refused and not ignored. The numbers sit
    // just outside the limits, such as 99 and 600 for the status, and the rest have the wrong
    // type, a path without its slash, or nothing to do.
    const json bad[] = {
        json::array(),         json::object(),
        {{"stauts", 500}},     {{"status", 99}},
        {{"status", 600}},     {{"status", "500"}},
        {{"delay_ms", -1}},    {{"delay_ms", 600001}},
        {{"never_answer", 1}}, {{"path", "tauri/heartbeat"}},
        {{"reset", "yes"}},    {{"body", 5}},
    };
    for (const json& command : bad) {
        EXPECT_EQ(control(command), 400) << command.dump();
    }
    // A refused command must leave no rule behind.
    EXPECT_TRUE(status()["control"].empty());
}

// A client that lost the answer to an update sends it again under the same key; only an update
// the platform accepted makes its key known.
TEST_F(PlatformTest, IdempotencyKeyCountsAnAcceptedUpdateOnce) {
    const std::string path = "/tauri/bulk-time-update";
    // A null key sends no Idempotency-Key header at all. The time limit can be shortened for the
    // case where no answer will come.
    const auto send = [&](const char* key, std::chrono::milliseconds total = 5s) {
        std::vector<std::pair<std::string, std::string>> headers;
        if (key != nullptr) headers.emplace_back("Idempotency-Key", key);
        return post(path, kBulk, total, headers);
    };
    // Takes a rule off the path without a reset, which would forget the keys as well.
    const auto lift_rule = [&] { ASSERT_EQ(control({{"path", path}, {"delay_ms", 0}}), 200); };

    const auto first = send("k-1");
    const auto again = send("k-1");
    ASSERT_TRUE(first.ok() && again.ok());
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(again->status, 200);
    EXPECT_EQ(again->body, first->body);

    // The repeat is answered as the first was, whatever the first was answered.
    ASSERT_EQ(control({{"path", path}, {"status", 202}, {"body", "taken"}}), 200);
    ASSERT_EQ(send("k-2")->status, 202);
    lift_rule();
    // With the rule lifted a new update would get 200, so the 202 and "taken" can only be the
    // answer kept under k-2.
    const auto repeat = send("k-2");
    EXPECT_EQ(repeat->status, 202);
    EXPECT_EQ(repeat->body, "taken");

    // Refused or never answered, the update is not on the platform: its retry counts.
    ASSERT_EQ(control({{"path", path}, {"status", 500}}), 200);
    ASSERT_EQ(send("k-3")->status, 500);
    ASSERT_EQ(control({{"path", path}, {"never_answer", true}}), 200);
    ASSERT_FALSE(send("k-4", 300ms).ok());
    lift_rule();
    // Neither key was remembered, so both updates are taken as new and answered 200, not counted
    // as duplicates.
    EXPECT_EQ(send("k-3")->status, 200);
    EXPECT_EQ(send("k-4")->status, 200);

    // Without a key every update counts.
    EXPECT_EQ(send(nullptr)->status, 200);
    EXPECT_EQ(send(nullptr)->status, 200);

    const json device = status()["devices"]["dev-42"];
    EXPECT_EQ(device["total_time"], 6 * 360);  // k-1 to k-4 once each, both without a key
    // The repeats of k-1 and k-2; the retries of k-3 and k-4 are not among them.
    EXPECT_EQ(device["duplicate_count"], 2);
    EXPECT_NE(get("/status").body.find("<th>Duplicates refused</th><td>2</td>"), std::string::npos);
}

TEST_F(PlatformTest, ConcurrentSendersAreAllCounted) {
    constexpr int kThreads = 4;
    constexpr int kEach = 25;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([this] {
            for (int i = 0; i < kEach; ++i) {
                (void)post("/tauri/heartbeat", kHeartbeat);
                (void)post("/tauri/bulk-time-update", kBulk);
            }
        });
    }
    // All senders must be finished before the status is read, or the counts would still be moving.
    for (auto& sender : senders) sender.join();
    const json device = status()["devices"]["dev-42"];
    // 4 threads with 25 rounds give 100 heartbeats, and 100 updates of 360 give 36000. One lost
    // increment would show in these sums.
    EXPECT_EQ(device["heartbeat_count"], kThreads * kEach);
    EXPECT_EQ(device["total_time"], kThreads * kEach * 360);
}

TEST(PlatformRecords, LongRunsKeepRecentEntriesAndFullCounts) {
    PlatformRecords records;
    // 450 rounds run well past the 200 entries a list keeps. That limit is private to records.cpp,
    // so the checks below only ask for fewer than 450, while the counters must be exact.
    for (std::uint64_t i = 1; i <= 450; ++i) {
        records.add_heartbeat({"dev", i * 1000}, {}, 200, i);
        // The members go in the order of the struct: device, last_sync, one session, then a
        // total_time of 1. No key is given, so no round counts as a repeat.
        records.add_bulk_update({"dev", i, {{i, i + 1, 1}}, 1}, {}, 200, i);
        records.add_rejected("/tauri/heartbeat", "body is not JSON", i);
    }
    const json out = records.to_json();
    const json& device = out["devices"]["dev"];
    EXPECT_EQ(device["heartbeat_count"], 450);
    EXPECT_EQ(device["total_time"], 450);
    EXPECT_EQ(device["session_count"], 450);
    EXPECT_LT(device["heartbeats"].size(), 450u);
    EXPECT_LT(device["bulk_updates"].size(), 450u);
    EXPECT_LT(out["rejected"].size(), 450u);
    // The newest entry must be the one that survives: 450 * 1000.
    EXPECT_EQ(device["heartbeats"].back()["timestamp"], 450000);
}

TEST(PlatformRecords, RemembersOnlyTheLatestKeys) {
    PlatformRecords records;
    const BulkUpdateBody update{"dev", 0, {}, 1};
    const auto add = [&](std::size_t key) {
        return records.add_bulk_update(update, {}, 200, key, "key-" + std::to_string(key),
                                       {200, "ok", "text/plain"});
    };
    // The bound is inclusive, so 10,001 keys go in and the last one pushes out key-0. Each must be
    // new, which an empty result says.
    for (std::size_t key = 0; key <= kRememberedKeys; ++key) ASSERT_FALSE(add(key));
    const auto repeat = add(kRememberedKeys);
    ASSERT_TRUE(repeat);
    EXPECT_EQ(repeat->body, "ok");
    EXPECT_FALSE(add(0));  // the oldest has been forgotten
    const json out = records.to_json();
    const json& device = out["devices"]["dev"];
    // Each update adds 1: the 10,001 of the loop and key-0 once more make 10,002. The repeat of
    // the newest key adds nothing and is the one duplicate.
    EXPECT_EQ(device["total_time"], kRememberedKeys + 2);
    EXPECT_EQ(device["duplicate_count"], 1);
}

TEST(LocalPlatform, RefusesPortsItCannotUse) {
    // Stays alive to the end of the test, so its port is still in use when the second start asks
    // for it.
    auto first = LocalPlatform::start({});
    ASSERT_TRUE(first.ok());
    const int taken = (*first)->port();
    // A port in use and the two numbers just outside the range 0 to 65535. The error has to name
    // the port, so that the reader knows which setting to change.
    for (const int port : {taken, -1, 65536}) {
        Options options;
        options.port = port;
        auto second = LocalPlatform::start(options);
        ASSERT_FALSE(second.ok()) << port;
        EXPECT_NE(second.error().find(std::to_string(port)), std::string::npos) << second.error();
    }
}

}  // namespace
}  // namespace sorvik::local_platform::test
