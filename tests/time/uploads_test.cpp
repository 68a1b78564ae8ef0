// Uploads against the stand-in server: what is sent, how each answer is reported, what happens to
// the store and to the write-ahead record, and what the learning history counts as waiting.
#include "time/uploads.hpp"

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

class UploadsTest : public test::TempHomeTest {
  protected:
    fs::path store_file() const { return home_.data_dir() / "time_data.json"; }
    fs::path pending_file() const { return home_.data_dir() / "time_upload.json"; }

    void seed_store(const LocalTimeData& data) {
        test::write_file(store_file(), *to_store_json(data));
    }

    // The store must hold the cleared record for `sent`, stamped between `from` and now.
    void expect_cleared(const LocalTimeData& sent, std::uint64_t from) {
        const auto loaded = store_->load();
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
    UploadTarget target(const net::HttpLimits& limits = kShortLimits) const {
        return {server_.base_url(), kDevice, limits};
    }

    Outcome sync(const LocalTimeData& data, const net::HttpLimits& limits = kShortLimits) {
        ::testing::internal::CaptureStdout();
        auto result = uploads_.sync(target(limits), data);
        return {std::move(result), ::testing::internal::GetCapturedStdout()};
    }

    test::StubServer server_;
    const std::shared_ptr<TimeStore> store_ = std::make_shared<TimeStore>();
    Uploads uploads_{store_};
};

// The one reader of a body takes back exactly what the writer wrote, and nothing a writer of ours
// would not write: a record it refuses is never sent again as it was.
TEST(UploadBody, TheReaderTakesBackWhatTheWriterWroteAndNothingLooser) {
    constexpr std::uint64_t kMax = 18446744073709551615ull;
    const LocalTimeData written[] = {
        kSent,
        {"d\xC3\xA9v \"x\"", {}, 0, 0},
        {"max", {{kMax, kMax, kMax}, {0, std::nullopt, 0}}, kMax, kMax},
    };
    for (const LocalTimeData& data : written) {
        const auto body = upload_body(data.device_id, data);
        ASSERT_TRUE(body.ok()) << body.error();
        const auto read = read_upload_body(*body);
        ASSERT_TRUE(read.ok()) << *body << ": " << read.error();
        EXPECT_EQ(*read, data) << *body;
    }

    const std::string session = R"({"duration":1,"end_time":2,"start_time":1})";
    const auto with = [](const std::string& sessions, const std::string& rest = "") {
        return R"({"device_id":"d","last_sync":0,"sessions":[)" + sessions +
               R"(],"total_time":1)" + rest + "}";
    };
    ASSERT_TRUE(read_upload_body(with(session, R"(,"extra":[1])")).ok()) << "unknown members";
    const std::string refused[] = {
        "",
        "[]",
        R"({"device_id":"d","last_sync":0,"sessions":[],"total_time":1} x)",
        R"({"last_sync":0,"sessions":[],"total_time":1})",
        R"({"device_id":7,"last_sync":0,"sessions":[],"total_time":1})",
        R"({"device_id":"d","last_sync":-1,"sessions":[],"total_time":1})",
        R"({"device_id":"d","last_sync":0,"sessions":[],"total_time":1.5})",
        R"({"device_id":"d","last_sync":0,"sessions":[],"total_time":"1"})",
        R"({"device_id":"d","last_sync":0,"sessions":[],"total_time":18446744073709551616})",
        R"({"device_id":"d","last_sync":0,"sessions":{},"total_time":1})",
        with("[1,2,1]"),
        with(R"({"duration":1,"start_time":1})"),
        with(R"({"duration":1,"end_time":-2,"start_time":1})"),
        with(R"({"duration":true,"end_time":2,"start_time":1})"),
        with(R"({"duration":1,"end_time":2,"start_time":1e3})"),
        with(session + R"(,{"end_time":2,"start_time":1})"),
    };
    for (const std::string& body : refused) EXPECT_FALSE(read_upload_body(body).ok()) << body;

    const auto unwritable = upload_body("bad\xFF", kSent);
    ASSERT_FALSE(unwritable.ok());
    EXPECT_NE(unwritable.error().find("invalid UTF-8"), std::string::npos) << unwritable.error();
}

TEST_F(UploadsTest, SendsTheSortedBodyWithTheDeviceHeaders) {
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

TEST_F(UploadsTest, AnswerStatusDecidesBetweenClearingAndKeeping) {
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

TEST_F(UploadsTest, TransportFailuresAnswerFalseAndKeepTheStore) {
    test::StubServer silent;
    test::ScriptedReply never;
    never.never_answer = true;
    silent.reply("/tauri/bulk-time-update", never);
    const std::string bases[] = {"http://127.0.0.1:" + std::to_string(test::closed_port()),
                                 silent.base_url()};
    for (const std::string& base : bases) {
        SCOPED_TRACE(base);
        Uploads uploads;
        seed_store(kSent);
        std::error_code ignored;
        fs::remove(pending_file(), ignored);
        const std::string before = test::read_file(store_file());
        const auto started = std::chrono::steady_clock::now();
        ::testing::internal::CaptureStdout();
        const auto result = uploads.sync({base, kDevice, kShortLimits}, kSent);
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

TEST_F(UploadsTest, WhatCountsAsSomethingToSend) {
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
TEST_F(UploadsTest, ARecordPastTheCapReachesTheServerWithEverySecond) {
    LocalTimeData saved{"page-dev", {}, 5, 0};
    for (std::uint64_t i = 0; i < 130; ++i) {
        const std::uint64_t seconds = 30 + (i * 37) % 101;  // 30..130 s, uneven
        saved.sessions.push_back({1000 + i * 1000, 1000 + i * 1000 + seconds, seconds});
        saved.total_unsync_time += seconds;
    }
    ASSERT_TRUE(store_->save(saved).ok());
    const auto loaded = store_->load();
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
TEST_F(UploadsTest, TheLearningHistoryHoldsWhatThePlatformAcceptedAndTellsWhatWaits) {
    TimeStore& store = *store_;
    const LocalTimeData studied = shifted(kSent, 1'700'000'000);  // 60 s ended, 30 s running
    const std::string day = *platform::local_date(1'700'000'100);
    seed_store(studied);

    test::ScriptedReply refused;
    refused.status = 500;
    server_.reply("/tauri/bulk-time-update", refused);
    ASSERT_TRUE(sync(studied).result.ok());
    EXPECT_EQ(to_json(*uploads_.learning_history()), R"({"days":[],"pending_seconds":90})");

    server_.reply("/tauri/bulk-time-update", test::ScriptedReply{});
    ASSERT_TRUE(*sync(studied).result);
    EXPECT_EQ(to_json(*uploads_.learning_history()),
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
    EXPECT_EQ(uploads_.learning_history()->pending_seconds, 10u);
    ASSERT_TRUE(store.remove());
    EXPECT_EQ(uploads_.learning_history()->pending_seconds, 10u);
    EXPECT_EQ(uploads_.learning_history()->days.size(), 1u);

    ASSERT_TRUE(store.clear_learning_history());
    EXPECT_EQ(to_json(*uploads_.learning_history()), R"({"days":[],"pending_seconds":10})");
}

TEST_F(UploadsTest, FailingStoreRewriteIsTheAnswerEvenAfterAnAcceptedUpload) {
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

// What the next sync does with the record it finds: sends it first when it can be sent as it was,
// else lets it go (saying so when the record itself cannot be read) and sends the store's time.
TEST_F(UploadsTest, TheNextSyncSendsAWrittenDownUploadFirstOrLetsItGo) {
    const std::string body = *upload_body(kDevice.device_id, kSent);
    struct Case {
        const char* name;
        std::string record;
        std::string first_line;  // before the store's own upload; empty when it goes silently
        bool whole_line;         // else the line begins so, with the JSON reader's own words
        bool sent_again;
    };
    const Case cases[] = {
        {"a whole record", *upload_record_json({"key-1", body}), "", true, true},
        {"an empty key", R"({"body":"x","idempotency_key":""})",
         "Failed to read the unanswered upload: an empty key or body", true, false},
        {"not JSON", "{", "Failed to read the unanswered upload: ", false, false},
        {"a body the reader refuses", *upload_record_json({"key-2", R"({"device_id":"d"})"}), "",
         true, false},
    };
    std::uint64_t shift = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LocalTimeData fresh = shifted(kSent, shift += 1000);
        seed_store(fresh);
        test::write_file(pending_file(), c.record);
        const std::size_t before = server_.requests().size();
        const auto outcome = sync(fresh);
        ASSERT_TRUE(outcome.result.ok()) << outcome.result.error();
        EXPECT_TRUE(*outcome.result);
        const std::string own = "Syncing 90 seconds of time data\nBulk time update successful\n";
        if (c.sent_again) {
            EXPECT_EQ(outcome.output, own + own);
        } else if (c.first_line.empty()) {
            EXPECT_EQ(outcome.output, own);
        } else {
            const std::size_t end = outcome.output.find('\n');
            const std::string line = outcome.output.substr(0, end);
            if (c.whole_line) EXPECT_EQ(line, c.first_line);
            else EXPECT_EQ(line.rfind(c.first_line, 0), 0u) << line;
            EXPECT_EQ(outcome.output.substr(end + 1), own);
        }
        const auto requests = server_.requests();
        ASSERT_EQ(requests.size(), before + (c.sent_again ? 2 : 1));
        if (c.sent_again) {
            EXPECT_EQ(requests[before].body, body);
            EXPECT_EQ(idempotency_key(requests[before]), "\"key-1\"");
        }
        EXPECT_NE(idempotency_key(requests.back()), "\"key-1\"");
        EXPECT_EQ(nlohmann::json::parse(requests.back().body).at("sessions").size(), 2u);
        EXPECT_FALSE(fs::exists(pending_file()));
    }
}

// From outside an upload the record can be looked at, never removed, and written only while no
// upload holds the turn.
TEST_F(UploadsTest, TheRecordFromOutsideAnUploadIsReadFreelyAndWrittenOnlyInATurn) {
    fs::create_directories(home_.data_dir());
    test::write_file(pending_file(), "{");
    const auto unreadable = uploads_.pending_upload();
    ASSERT_FALSE(unreadable.ok());
    EXPECT_EQ(unreadable.error().rfind("Failed to read the unanswered upload: ", 0), 0u);
    EXPECT_EQ(test::read_file(pending_file()), "{") << "a look removed it";
    fs::remove(pending_file());
    ASSERT_FALSE(uploads_.pending_upload()->has_value());

    seed_store(kSent);
    test::ScriptedReply slow;
    slow.delay = 600ms;
    server_.reply("/tauri/bulk-time-update", slow);
    std::thread upload([&] {
        EXPECT_TRUE(*sync(kSent, {std::chrono::milliseconds(1000), std::chrono::milliseconds(5000)})
                         .result);
    });
    for (int i = 0; i < 500 && server_.requests().empty(); ++i) std::this_thread::sleep_for(2ms);
    ASSERT_EQ(server_.requests().size(), 1u);
    const auto in_flight = uploads_.pending_upload();
    ASSERT_TRUE(in_flight.ok() && in_flight->has_value());
    EXPECT_EQ((*in_flight)->body, server_.requests()[0].body);
    const auto refused = uploads_.keep_pending_upload({"other", "{}"});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Failed to write time data: another upload is in flight");
    EXPECT_EQ(**uploads_.pending_upload(), **in_flight);
    upload.join();
    EXPECT_FALSE(fs::exists(pending_file()));

    ASSERT_TRUE(uploads_.keep_pending_upload({"mine", "{}"}).ok());
    EXPECT_EQ(**uploads_.pending_upload(), (PendingUpload{"mine", "{}"}));
    uploads_.close();
    const auto closed = uploads_.keep_pending_upload({"late", "{}"});
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.error(), "Failed to write time data: the program is closing");
}

// The learning history reads the record and the store at one moment: while uploads are accepted
// one after another, no view counts a second both as accepted and as still waiting, and none
// loses one.
TEST_F(UploadsTest, TheLearningHistoryNeverCountsASecondTwiceWhileUploadsSettle) {
    constexpr int kUploads = 20;
    constexpr std::uint64_t kSeconds = 10;
    std::atomic<int> saving{0};  // counted before each save begins
    std::atomic<int> saved{0};   // and after it ends
    std::atomic<bool> done{false};
    std::atomic<int> views{0};
    std::atomic<bool> failed{false};
    std::string wrong;  // written before `failed` is set, read after the viewer ends
    std::thread viewer([&] {
        while (!done) {
            const std::uint64_t at_least = kSeconds * static_cast<std::uint64_t>(saved.load());
            const auto view = uploads_.learning_history();
            const std::uint64_t at_most = kSeconds * static_cast<std::uint64_t>(saving.load());
            if (!view.ok()) {
                wrong = view.error();
                failed = true;
                return;
            }
            std::uint64_t total = view->pending_seconds;
            for (const LearningDay& day : view->days) total += day.seconds;
            if (total < at_least || total > at_most) {
                wrong = std::to_string(total) + " s counted with " + std::to_string(at_least) +
                        " to " + std::to_string(at_most) + " s saved: " + to_json(*view);
                failed = true;
                return;
            }
            ++views;
        }
    });
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < kUploads && !failed; ++i) {
        const std::uint64_t start = 1'700'000'000 + static_cast<std::uint64_t>(i) * 100;
        const LocalTimeData record{"page-dev", {{start, start + kSeconds, kSeconds}}, 0, kSeconds};
        ++saving;
        const auto stored = store_->save(record);
        EXPECT_TRUE(stored.ok()) << stored.error();
        ++saved;
        const auto synced = uploads_.sync(target(), record);
        EXPECT_TRUE(synced.ok() && *synced);
    }
    ::testing::internal::GetCapturedStdout();
    done = true;
    viewer.join();
    EXPECT_EQ(wrong, "");
    EXPECT_GT(views, 0);
}

TEST_F(UploadsTest, SaveThatLandsDuringTheUploadKeepsItsNewSession) {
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
        EXPECT_TRUE(store_->save(grown).ok());
    });
    const auto outcome =
        sync(kSent, {std::chrono::milliseconds(1000), std::chrono::milliseconds(5000)});
    page.join();
    ASSERT_TRUE(outcome.result.ok()) << outcome.result.error();
    EXPECT_TRUE(*outcome.result);
    const auto loaded = store_->load();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    ASSERT_TRUE(loaded->has_value());
    EXPECT_EQ((*loaded)->sessions, std::vector<TimeSession>{added});
    EXPECT_EQ((*loaded)->total_unsync_time, 30u);
}

// Savers grow the record the way the page does while a syncer uploads whatever is stored and
// readers load it. No load may fail, and every saved session must end up either at the server or
// still in the store.
TEST_F(UploadsTest, ConcurrentSavesLoadsAndSyncsLoseNothing) {
    constexpr int kSavers = 4;
    constexpr int kSavesEach = 12;
    ASSERT_TRUE(store_->save({"page-dev", {}, 0, 0}).ok());

    std::mutex page;  // the page's own record is read, grown and saved as one step
    std::atomic<bool> saving_done{false};
    std::atomic<int> failed_loads{0};
    std::atomic<int> failed_syncs{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < kSavers; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kSavesEach; ++i) {
                std::lock_guard lock(page);
                auto loaded = store_->load();
                if (!loaded.ok() || !loaded->has_value()) {
                    ++failed_loads;
                    continue;
                }
                LocalTimeData record = **loaded;
                const std::uint64_t start = static_cast<std::uint64_t>(t) * 1000 + i;
                record.sessions.push_back({start, start + 1, 1});
                record.total_unsync_time += 1;
                if (!store_->save(record).ok()) ++failed_loads;
            }
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            while (!saving_done) {
                auto loaded = store_->load();
                if (!loaded.ok() || !loaded->has_value()) ++failed_loads;
            }
        });
    }
    std::thread syncer([&] {
        ::testing::internal::CaptureStdout();
        while (!saving_done) {
            auto loaded = store_->load();
            if (!loaded.ok() || !loaded->has_value()) {
                ++failed_loads;
                continue;
            }
            auto synced = uploads_.sync(target(), **loaded);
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
    const auto final_store = store_->load();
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
