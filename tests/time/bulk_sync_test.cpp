// sync_time_data against the stand-in server: what is sent, how each answer is reported, and what
// happens to the store.
#include "time/bulk_sync.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "clock.hpp"
#include "platform/platform.hpp"
#include "support/stub_server.hpp"
#include "support/temp_home.hpp"

namespace sorvik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const DeviceInfo kDevice{"device-own", "desktop", "Linux 6.1", "1.0.0"};
const LocalTimeData kSent{"page-dev", {{100, 160, 60}, {200, std::nullopt, 30}}, 5, 90};

// Short enough that a server which never answers costs the test well under a second.
const net::HttpLimits kShortLimits{std::chrono::milliseconds(1000), std::chrono::milliseconds(400)};

LocalTimeData shifted(LocalTimeData data, std::uint64_t by) {
    for (TimeSession& session : data.sessions) {
        session.start_time += by;
        if (session.end_time) *session.end_time += by;
    }
    return data;
}

std::string idempotency_key(const test::RecordedRequest& request) {
    for (const auto& [name, value] : request.headers)
        if (name == "Idempotency-Key") return value;
    return {};
}

class BulkSyncTest : public test::TempHomeTest {
  protected:
    BulkSyncTest() { state_.set_device_info(kDevice); }

    fs::path store_file() const { return home_.data_dir() / "time_data.json"; }
    fs::path pending_file() const { return home_.data_dir() / "time_upload.json"; }

    void seed_store(const LocalTimeData& data) {
        test::write_file(store_file(), *to_store_json(data));
    }

    // The store must hold the cleared record for `sent`, stamped between `from` and now.
    void expect_cleared(const LocalTimeData& sent, std::uint64_t from) {
        const auto loaded = state_.time_store->load();
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        ASSERT_TRUE(loaded->has_value());
        const LocalTimeData& stored = **loaded;
        EXPECT_EQ(stored.device_id, sent.device_id);
        EXPECT_TRUE(stored.sessions.empty());
        EXPECT_EQ(stored.total_unsync_time, 0u);
        EXPECT_GE(stored.last_sync, from);
        EXPECT_LE(stored.last_sync, now_seconds());
    }

    struct Outcome {
        Result<bool> result;
        std::string output;
    };
    Outcome sync(const LocalTimeData& data, const net::HttpLimits& limits = kShortLimits) {
        ::testing::internal::CaptureStdout();
        state_.http_limits = limits;
        auto result = sync_time_data(state_, data);
        return {std::move(result), ::testing::internal::GetCapturedStdout()};
    }

    test::StubServer server_;
    AppState state_{server_.base_url()};
};

TEST_F(BulkSyncTest, SendsTheSortedBodyWithTheDeviceHeaders) {
    seed_store(kSent);
    const auto outcome = sync(kSent);
    ASSERT_TRUE(outcome.result.ok()) << outcome.result.error();
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    const test::RecordedRequest& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/tauri/bulk-time-update");
    // The device's own id, not the page's; keys in ascending order at every level.
    EXPECT_EQ(request.body, R"({"device_id":"device-own","last_sync":5,"sessions":[{"duration":60,)"
                            R"("end_time":160,"start_time":100},{"duration":30,"end_time":null,)"
                            R"("start_time":200}],"total_time":90})");
    const std::vector<std::pair<std::string, std::string>> wanted = {
        {"X-Device-ID", "device-own"}, {"X-Device-Type", "desktop"},
        {"X-Device-OS", "Linux 6.1"},  {"X-App-Version", "1.0.0"},
        {"X-Is-Tauri-App", "true"},    {"Content-Type", "application/json"}};
    std::vector<std::pair<std::string, std::string>> device_headers;
    for (const auto& header : request.headers) {
        for (const auto& w : wanted)
            if (header.first == w.first) device_headers.push_back(header);
    }
    EXPECT_EQ(device_headers, wanted);
    // One more header names this upload, so that the same bytes sent again can be told apart
    // from new time: a quoted version-4 UUID.
    const std::string key = idempotency_key(request);
    ASSERT_EQ(key.size(), 38u) << key;
    EXPECT_EQ(key.front(), '"');
    EXPECT_EQ(key.back(), '"');
    EXPECT_EQ(key[15], '4');
}

TEST_F(BulkSyncTest, AnswerStatusDecidesBetweenClearingAndKeeping) {
    struct Case {
        int status;
        std::string body;
        bool synced;
        std::string failure;  // the reason in the failure line
    };
    const Case cases[] = {
        {200, "ok", true, ""},
        {204, "", true, ""},
        {299, "", true, ""},
        {300, "", false, "Bulk update failed with status 300 Multiple Choices: "},
        {500, "oops", false, "Bulk update failed with status 500 Internal Server Error: oops"},
        {599, "", false, "Bulk update failed with status 599 <unknown status code>: "},
        // A body is printed as text: bytes that are not UTF-8 show as U+FFFD, one per maximal
        // ill-formed part; well-formed text stays as it is.
        {500, "bad \xFF byte", false,
         "Bulk update failed with status 500 Internal Server Error: bad \xEF\xBF\xBD byte"},
        {409, "caf\xC3\xA9 \xC3", false,
         "Bulk update failed with status 409 Conflict: caf\xC3\xA9 \xEF\xBF\xBD"},
        {400, "\xED\xA0\x80!", false,
         "Bulk update failed with status 400 Bad Request: \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!"},
    };
    std::uint64_t shift = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // New sessions each time: what the server accepted once is never sent again.
        const LocalTimeData sent = shifted(kSent, shift += 1000);
        seed_store(sent);
        const std::string before = test::read_file(store_file());
        server_.reply("/tauri/bulk-time-update", {c.status, c.body});
        const std::uint64_t from = now_seconds();
        const auto outcome = sync(sent);
        ASSERT_TRUE(outcome.result.ok()) << outcome.result.error();
        EXPECT_EQ(*outcome.result, c.synced);
        if (c.synced) {
            EXPECT_EQ(outcome.output,
                      "Syncing 90 seconds of time data\nBulk time update successful\n");
            expect_cleared(sent, from);
        } else {
            EXPECT_EQ(
                outcome.output,
                "Syncing 90 seconds of time data\nFailed to sync time data: " + c.failure + "\n");
            EXPECT_EQ(test::read_file(store_file()), before);
        }
    }
}

TEST_F(BulkSyncTest, TransportFailuresAnswerFalseAndKeepTheStore) {
    test::StubServer silent;
    test::ScriptedReply never;
    never.never_answer = true;
    silent.reply("/tauri/bulk-time-update", never);
    const std::string bases[] = {"http://127.0.0.1:" + std::to_string(test::closed_port()),
                                 silent.base_url()};
    for (const std::string& base : bases) {
        SCOPED_TRACE(base);
        AppState state(base);
        state.set_device_info(kDevice);
        state.http_limits = kShortLimits;
        seed_store(kSent);
        std::error_code ignored;
        fs::remove(pending_file(), ignored);
        const std::string before = test::read_file(store_file());
        const auto started = std::chrono::steady_clock::now();
        ::testing::internal::CaptureStdout();
        const auto result = sync_time_data(state, kSent);
        const std::string output = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_FALSE(*result);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
        const std::string prefix = "Syncing 90 seconds of time data\nFailed to sync time data: ";
        EXPECT_EQ(output.rfind(prefix, 0), 0u) << output;
        EXPECT_GT(output.size(), prefix.size() + 1) << "the reason is missing";
        EXPECT_EQ(test::read_file(store_file()), before);
        // The server may have it: the upload stays written down, to be sent again as it was.
        EXPECT_TRUE(fs::exists(pending_file()));
    }
}

TEST_F(BulkSyncTest, WithoutDeviceInfoNothingIsSentOrWritten) {
    AppState state(server_.base_url());
    seed_store(kSent);
    const std::string before = test::read_file(store_file());
    for (const LocalTimeData& data : {kSent, LocalTimeData{"d", {}, 0, 0}}) {
        ::testing::internal::CaptureStdout();
        const auto result = sync_time_data(state, data);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), "No device info available");
    }
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_EQ(test::read_file(store_file()), before);
}

TEST_F(BulkSyncTest, WhatCountsAsSomethingToSend) {
    struct Case {
        const char* name;
        LocalTimeData data;
        bool sends;
        std::string output;
    };
    const Case cases[] = {
        {"no total and no sessions", {"page-dev", {}, 7, 0}, false, ""},
        {"no total but sessions",
         {"page-dev", {{1, 2, 1}, {3, 4, 1}}, 7, 0},
         true,
         "Syncing 0 seconds of time data\nBulk time update successful\n"},
        {"a total without sessions",
         {"page-dev", {}, 7, 42},
         true,
         "Syncing 42 seconds of time data\nBulk time update successful\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seed_store(c.data);
        const std::size_t requests_before = server_.requests().size();
        const std::uint64_t from = now_seconds();
        const auto outcome = sync(c.data);
        ASSERT_TRUE(outcome.result.ok()) << outcome.result.error();
        EXPECT_TRUE(*outcome.result);
        EXPECT_EQ(outcome.output, c.output);
        EXPECT_EQ(server_.requests().size(), requests_before + (c.sends ? 1 : 0));
        expect_cleared(c.data, from);
    }
    const auto last = server_.requests().back();
    EXPECT_EQ(last.body,
              R"({"device_id":"device-own","last_sync":7,"sessions":[],"total_time":42})");
}

// A learner offline for a long time: 130 sessions saved, loaded and synced reach the server as at
// most 100 sessions carrying every second, and the store is empty after.
TEST_F(BulkSyncTest, ARecordPastTheCapReachesTheServerWithEverySecond) {
    LocalTimeData saved{"page-dev", {}, 5, 0};
    for (std::uint64_t i = 0; i < 130; ++i) {
        const std::uint64_t seconds = 30 + (i * 37) % 101;  // 30..130 s, uneven
        saved.sessions.push_back({1000 + i * 1000, 1000 + i * 1000 + seconds, seconds});
        saved.total_unsync_time += seconds;
    }
    ASSERT_TRUE(state_.time_store->save(saved).ok());
    const auto loaded = state_.time_store->load();
    ASSERT_TRUE(loaded.ok() && loaded->has_value());
    EXPECT_EQ((*loaded)->sessions.size(), 100u);
    EXPECT_EQ((*loaded)->total_unsync_time, saved.total_unsync_time);
    ASSERT_TRUE(sync(**loaded).result.ok());

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto body = nlohmann::json::parse(requests[0].body);
    std::uint64_t seconds = 0;
    for (const auto& session : body.at("sessions")) seconds += session.at("duration").get<std::uint64_t>();
    std::cout << "130 sessions of " << saved.total_unsync_time << " s reached the server as "
              << body.at("sessions").size() << " sessions of " << seconds << " s\n";
    EXPECT_EQ(body.at("sessions").size(), 100u);
    EXPECT_EQ(seconds, saved.total_unsync_time);
    EXPECT_EQ(body.at("total_time").get<std::uint64_t>(), saved.total_unsync_time);
    expect_cleared(**loaded, 0);
}

// get_learning_history after uploads: a refused one leaves every second waiting, an accepted one
// moves them to the days they were studied on, and an unanswered one the store no longer holds
// (the learner cleared it) is still waiting.
TEST_F(BulkSyncTest, TheLearningHistoryHoldsWhatThePlatformAcceptedAndTellsWhatWaits) {
    TimeStore& store = *state_.time_store;
    const LocalTimeData studied = shifted(kSent, 1'700'000'000);  // 60 s ended, 30 s running
    const std::string day = *platform::local_date(1'700'000'100);
    seed_store(studied);

    test::ScriptedReply refused;
    refused.status = 500;
    server_.reply("/tauri/bulk-time-update", refused);
    ASSERT_TRUE(sync(studied).result.ok());
    EXPECT_EQ(to_json(*store.learning_history()), R"({"days":[],"pending_seconds":90})");

    server_.reply("/tauri/bulk-time-update", test::ScriptedReply{});
    ASSERT_TRUE(*sync(studied).result);
    EXPECT_EQ(to_json(*store.learning_history()),
              R"({"days":[{"date":")" + day + R"(","seconds":90}],"pending_seconds":0})");

    // Ten more seconds of the running session, sent without an answer, then the store cleared.
    LocalTimeData more = studied;
    more.sessions = {{1'700'000'230, std::nullopt, 10}};
    more.total_unsync_time = 10;
    ASSERT_TRUE(store.save(more));
    test::ScriptedReply never;
    never.never_answer = true;
    server_.reply("/tauri/bulk-time-update", never);
    ASSERT_FALSE(*sync(more).result);
    EXPECT_EQ(store.learning_history()->pending_seconds, 10u);
    ASSERT_TRUE(store.remove());
    EXPECT_EQ(store.learning_history()->pending_seconds, 10u);
    EXPECT_EQ(store.learning_history()->days.size(), 1u);

    ASSERT_TRUE(store.clear_learning_history());
    EXPECT_EQ(to_json(*store.learning_history()), R"({"days":[],"pending_seconds":10})");
}

TEST_F(BulkSyncTest, FailingStoreRewriteIsTheAnswerEvenAfterAnAcceptedUpload) {
    // A folder where the store belongs: the rewrite cannot replace it.
    fs::create_directories(store_file());
    const auto failed = sync(kSent);
    ASSERT_FALSE(failed.result.ok());
    EXPECT_EQ(failed.result.error().rfind("Failed to write time data: ", 0), 0u)
        << failed.result.error();
    EXPECT_EQ(server_.requests().size(), 1u);
    // The accepted upload stays written down, so the store is settled once it can be written:
    // the server knows it by its key.
    EXPECT_TRUE(fs::exists(pending_file()));
    fs::remove_all(store_file());
    const auto outcome = sync(kSent);
    ASSERT_TRUE(outcome.result.ok()) << outcome.result.error();
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].body, requests[0].body);
    EXPECT_EQ(idempotency_key(requests[1]), idempotency_key(requests[0]));
    EXPECT_FALSE(fs::exists(pending_file()));
}

TEST_F(BulkSyncTest, SaveThatLandsDuringTheUploadKeepsItsNewSession) {
    seed_store(kSent);
    test::ScriptedReply slow;
    slow.delay = 800ms;
    server_.reply("/tauri/bulk-time-update", slow);
    const TimeSession added{300, 330, 30};
    std::thread page([&] {
        // Wait (bounded) until the upload is at the server, then save the grown record.
        for (int i = 0; i < 200 && server_.requests().empty(); ++i)
            std::this_thread::sleep_for(5ms);
        LocalTimeData grown = kSent;
        grown.sessions.push_back(added);
        grown.total_unsync_time += 30;
        EXPECT_TRUE(state_.time_store->save(grown).ok());
    });
    const auto outcome =
        sync(kSent, {std::chrono::milliseconds(1000), std::chrono::milliseconds(5000)});
    page.join();
    ASSERT_TRUE(outcome.result.ok()) << outcome.result.error();
    EXPECT_TRUE(*outcome.result);
    const auto loaded = state_.time_store->load();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    ASSERT_TRUE(loaded->has_value());
    EXPECT_EQ((*loaded)->sessions, std::vector<TimeSession>{added});
    EXPECT_EQ((*loaded)->total_unsync_time, 30u);
}

// Savers grow the record the way the page does while a syncer uploads whatever is stored and
// readers load it. No load may fail, and every saved session must end up either at the server or
// still in the store.
TEST_F(BulkSyncTest, ConcurrentSavesLoadsAndSyncsLoseNothing) {
    state_.http_limits = kShortLimits;
    constexpr int kSavers = 4;
    constexpr int kSavesEach = 12;
    ASSERT_TRUE(state_.time_store->save({"page-dev", {}, 0, 0}).ok());

    std::mutex page;  // the page's own record is read, grown and saved as one step
    std::atomic<bool> saving_done{false};
    std::atomic<int> failed_loads{0};
    std::atomic<int> failed_syncs{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < kSavers; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kSavesEach; ++i) {
                std::lock_guard lock(page);
                auto loaded = state_.time_store->load();
                if (!loaded.ok() || !loaded->has_value()) {
                    ++failed_loads;
                    continue;
                }
                LocalTimeData record = **loaded;
                const std::uint64_t start = static_cast<std::uint64_t>(t) * 1000 + i;
                record.sessions.push_back({start, start + 1, 1});
                record.total_unsync_time += 1;
                if (!state_.time_store->save(record).ok()) ++failed_loads;
            }
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            while (!saving_done) {
                auto loaded = state_.time_store->load();
                if (!loaded.ok() || !loaded->has_value()) ++failed_loads;
            }
        });
    }
    std::thread syncer([&] {
        ::testing::internal::CaptureStdout();
        while (!saving_done) {
            auto loaded = state_.time_store->load();
            if (!loaded.ok() || !loaded->has_value()) {
                ++failed_loads;
                continue;
            }
            auto synced = sync_time_data(state_, **loaded);
            if (!synced.ok() || !*synced) ++failed_syncs;
        }
        ::testing::internal::GetCapturedStdout();
    });
    for (int t = 0; t < kSavers; ++t) threads[t].join();
    saving_done = true;
    for (std::size_t t = kSavers; t < threads.size(); ++t) threads[t].join();
    syncer.join();

    EXPECT_EQ(failed_loads, 0);
    EXPECT_EQ(failed_syncs, 0);
    // Every saved session exactly once: at the server or still in the store.
    std::multiset<std::uint64_t> accounted;
    for (const auto& request : server_.requests_to("/tauri/bulk-time-update")) {
        const auto body = nlohmann::json::parse(request.body);
        for (const auto& session : body.at("sessions"))
            accounted.insert(session.at("start_time").get<std::uint64_t>());
    }
    const auto final_store = state_.time_store->load();
    ASSERT_TRUE(final_store.ok()) << final_store.error();
    for (const TimeSession& session : (*final_store)->sessions)
        accounted.insert(session.start_time);
    for (int t = 0; t < kSavers; ++t) {
        for (int i = 0; i < kSavesEach; ++i)
            EXPECT_EQ(accounted.count(static_cast<std::uint64_t>(t) * 1000 + i), 1u)
                << t << "/" << i;
    }
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(home_.data_dir()))
        files.insert(entry.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"learning_history.json", "time_data.json"}))
        << "temporary files were left behind";
}

}  // namespace
}  // namespace sorvik
