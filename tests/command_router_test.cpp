/*
 * Sends page calls through the router by name and checks the reply text, which is a JSON value on
 * success or an error sentence. Replies may come from worker threads, so each call is held by an
 * object that waits with a bound and counts its answers. The simple commands share one fixture
 * with a state, a set of fake windows and a router. Tests that upload build their own state and
 * router around a stub server, and record the device before syncing unless its absence is the
 * point. The later ones make that server slow or silent, to check that uploads neither block other
 * commands nor hold up the end of a run.
 */
#include "command_router.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "log_file.hpp"
#include "support/fake_window.hpp"
#include "support/stub_server.hpp"
#include "support/temp_home.hpp"

namespace sorvik {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// Answers of one page call, waited for with a bound so a lost reply fails the test instead of
// hanging it.
class PendingCall {
  public:
    // The callback owns shares of the promise and the counter, so an answer that comes after this
    // object is gone still has somewhere valid to land.
    CommandReply reply() {
        auto promise = promise_;
        auto count = count_;
        return [promise, count](Result<std::string> answer) {
            // Setting a promise twice throws, so a second answer is just counted; the tests see it
            // through answers().
            if (++*count == 1) promise->set_value(std::move(answer));
        };
    }
    // A timeout comes back as an ordinary error, so the caller's next check prints it. A bound of
    // 0ms asks whether the answer is already there.
    Result<std::string> get(std::chrono::milliseconds bound = 5s) {
        if (answer_.wait_for(bound) != std::future_status::ready)
            return make_error("<no answer within the bound>");
        return answer_.get();
    }
    int answers() const { return *count_; }

  private:
    std::shared_ptr<std::promise<Result<std::string>>> promise_ =
        std::make_shared<std::promise<Result<std::string>>>();
    // Built from promise_, so it must stay declared after it. It is a shared future because some
    // tests read the same answer twice, which a plain future would not allow.
    std::shared_future<Result<std::string>> answer_ = promise_->get_future().share();
    std::shared_ptr<std::atomic<int>> count_ = std::make_shared<std::atomic<int>>(0);
};

// Runs `body` on a thread of its own and waits for it at most `bound`; the time it took. A body
// still running then would go on using the test's objects and home folder, so the test binary
// ends there, failed.
std::chrono::milliseconds finishes_within(std::chrono::milliseconds bound,
                                          const std::function<void()>& body) {
    // An ASSERT that fails inside body leaves just body: done is still set, the join succeeds and
    // the failure is recorded as usual.
    const auto start = std::chrono::steady_clock::now();
    std::promise<void> done;
    auto finished = done.get_future();
    std::thread worker([&] {
        body();
        done.set_value();
    });
    if (finished.wait_for(bound) != std::future_status::ready) {
        ADD_FAILURE() << "still running after " << bound.count() << " ms";
        // _Exit runs no destructors and flushes no streams, so without this the failure message
        // above could be lost. Returning instead would destroy a joinable thread, which terminates
        // the program without a proper report.
        std::fflush(stdout);
        std::_Exit(1);
    }
    worker.join();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

class CommandRouterTest : public test::TempHomeTest {
  protected:
    // Makes one call on the fixture's router and waits for its answer. A name the router doesn't
    // know gives "<not handled>", which no test can mistake for a command's own error.
    Result<std::string> call(const std::string& name, json args = json::object()) {
        PendingCall pending;
        if (!router_.route(name, std::move(args), pending.reply()))
            return make_error("<not handled>");
        return pending.get();
    }

    // Order matters: the router is built from the state and the windows, and as the last member it
    // is destroyed first, while both still exist.
    AppState state_{"http://127.0.0.1:9"};
    test::FakeWindows windows_;
    CommandRouter router_{state_, windows_};
};

// Near misses in case, spaces and length must all be turned down, with no trimming or prefix
// matching. A false return means that the router didn't take the call, so the test doesn't wait
// for a reply.
TEST_F(CommandRouterTest, NamesMustMatchByteForByte) {
    for (const char* name : {"Get_device_info", "get_device_info ", " get_device_info",
                             "GET_TIME_TRACKING_STATUS", "", "get_device", "__proto__"}) {
        PendingCall pending;
        EXPECT_FALSE(router_.route(name, json::object(), pending.reply())) << '"' << name << '"';
    }
    EXPECT_EQ(unknown_command_error("Get_device_info"), "command Get_device_info not found");
}

// The keys are checked as deviceId, userToken, drupalUrl, and the first bad one is reported. With
// just drupalUrl given, both others are missing but the error names deviceId. Empty strings and
// extra keys are accepted; arguments that aren't an object are reported against the first key.
TEST_F(CommandRouterTest, ValidateDeviceDecodesItsKeysInOrder) {
    struct Case {
        json args;
        std::string answer;  // success JSON, or the error text
    };
    const std::vector<Case> cases = {
        {{{"deviceId", "d"}, {"userToken", "t"}, {"drupalUrl", "u"}}, "true"},
        {{{"deviceId", ""}, {"userToken", ""}, {"drupalUrl", ""}, {"extra", 5}}, "true"},
        {{{"device_id", "d"}, {"userToken", "t"}, {"drupalUrl", "u"}},
         "invalid args `deviceId` for command `validate_device`: missing required key deviceId"},
        {{{"drupalUrl", "u"}},
         "invalid args `deviceId` for command `validate_device`: missing required key deviceId"},
        {{{"deviceId", "d"}, {"drupalUrl", "u"}},
         "invalid args `userToken` for command `validate_device`: missing required key "
         "userToken"},
        {{{"deviceId", "d"}, {"userToken", "t"}, {"drupalUrl", 5}},
         "invalid args `drupalUrl` for command `validate_device`: invalid type: number, "
         "expected a string"},
        {json::array({"d", "t", "u"}),
         "invalid args `deviceId` for command `validate_device`: command arguments must be a "
         "JSON object"},
    };
    for (const Case& c : cases) {
        auto answer = call("validate_device", c.args);
        EXPECT_EQ(answer.ok() ? *answer : answer.error(), c.answer) << c.args.dump();
    }
}

TEST_F(CommandRouterTest, GetDeviceInfoIgnoresItsArgumentsAndAnswersTheRecordInOrder) {
    for (const json& args : {json::object(), json::array({1, 2}), json("raw"), json(nullptr)}) {
        auto answer = call("get_device_info", args);
        ASSERT_TRUE(answer.ok()) << answer.error();
        const auto record = json::parse(*answer);
        EXPECT_EQ(record["device_type"], "desktop");
        EXPECT_EQ(record["app_version"], "1.0.0");
        // Key order is checked on the text, because parsing into json sorts the keys and would
        // hide a wrong order.
        EXPECT_EQ(answer->rfind("{\"device_id\":", 0), 0u) << *answer;
        EXPECT_LT(answer->find("\"device_type\""), answer->find("\"os\""));
        EXPECT_LT(answer->find("\"os\""), answer->find("\"app_version\""));
    }
}

TEST_F(CommandRouterTest, TrackingStatusIsAJsonString) {
    auto answer = call("get_time_tracking_status");
    ASSERT_TRUE(answer.ok());
    const json status = json::parse(*answer);
    ASSERT_TRUE(status.is_string());
    // The session start differs from run to run, so the comparison stops just before it.
    EXPECT_EQ(status.get<std::string>().rfind("Active: true, Focused: true, Session Start: ", 0),
              0u);
}

TEST_F(CommandRouterTest, TimeDataIsDecodedStrictlyBeforeTheCommandRuns) {
    // All other fields are well formed, so a refusal can come from the duration alone.
    const auto session_with = [](const json& duration) {
        return json{{"timeData",
                     {{"device_id", "d"},
                      {"sessions", {{{"start_time", 1}, {"end_time", 2}, {"duration", duration}}}},
                      {"last_sync", 0},
                      {"total_unsync_time", 1}}}};
    };
    // 1e3 is a whole number but a floating-point JSON value, so it is refused like 12.5: the
    // decoder goes by the kind of number as well as its value.
    for (const json& bad : {json(12.5), json(-1), json("5"), json(1e3)}) {
        auto answer = call("save_local_time_data", session_with(bad));
        ASSERT_FALSE(answer.ok()) << bad.dump();
        EXPECT_EQ(
            answer.error().rfind("invalid args `timeData` for command `save_local_time_data`: ", 0),
            0u)
            << answer.error();
    }
    auto missing = call("sync_time_data", json::object());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(
        missing.error(),
        "invalid args `timeData` for command `sync_time_data`: missing required key timeData");
    // None of the refused calls may have reached the store. The load below then finds nothing
    // saved, which is a success with null and not an error.
    EXPECT_FALSE(std::filesystem::exists(home_.data_dir() / "time_data.json"));

    auto loaded = call("load_local_time_data");
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(*loaded, "null");
}

// A member of any depth is read without recursion: an unknown one is passed over as any other,
// and the record is saved.
TEST_F(CommandRouterTest, TimeDataWithAMemberNestedAnyDepthIsReadWithoutRecursion) {
    json deep = json::array();
    // Starts from one array and wraps it 119,999 times, which gives 120,000 levels. Wrapping from
    // the outside with moves keeps the building itself free of recursion.
    for (int level = 1; level < 120'000; ++level) {
        json outer = json::array();
        outer.push_back(std::move(deep));
        deep = std::move(outer);
    }
    json time_data = {{"device_id", "dev"},
                      {"sessions", json::array()},
                      {"last_sync", 0},
                      {"total_unsync_time", 0}};
    time_data["extra"] = std::move(deep);  // moved, as a copy would recurse too
    json args = json::object();
    args["timeData"] = std::move(time_data);

    auto saved = call("save_local_time_data", std::move(args));
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(*saved, "null");
    auto loaded = call("load_local_time_data");
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    // The nested member is gone from the stored record: unknown keys are dropped on reading and
    // not carried along.
    EXPECT_EQ(*loaded, R"({"device_id":"dev","sessions":[],"last_sync":0,"total_unsync_time":0})");
}

// The start time is 2^64 - 1, the largest unsigned 64-bit value; passing through a double would
// round it to 18446744073709551616. The absent end_time comes back as an explicit null, and the
// unknown note is dropped.
TEST_F(CommandRouterTest, SaveThenLoadGivesTheRecordBack) {
    const json data = {
        {"device_id", "dev"},
        {"sessions", {{{"start_time", 18446744073709551615u}, {"duration", 3}, {"note", "x"}}}},
        {"last_sync", 7},
        {"total_unsync_time", 3}};
    auto saved = call("save_local_time_data", {{"timeData", data}});
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(*saved, "null");
    auto loaded = call("load_local_time_data");
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(
        *loaded,
        R"({"device_id":"dev","sessions":[{"start_time":18446744073709551615,"end_time":null,)"
        R"("duration":3}],"last_sync":7,"total_unsync_time":3})");
}

TEST_F(CommandRouterTest, ClearingCommandsReachTheMainWindow) {
    auto cache = call("clear_app_cache");
    ASSERT_TRUE(cache.ok()) << cache.error();
    EXPECT_EQ(*cache, "null");
    auto storage = call("clear_local_storage");
    ASSERT_TRUE(storage.ok()) << storage.error();
    // The fake window keeps the scripts in call order. Clearing the cache also empties the session
    // storage and reloads the page; clearing local storage does neither.
    EXPECT_EQ(windows_.main->scripts(),
              (std::vector<std::string>{
                  "localStorage.clear(); sessionStorage.clear(); location.reload();",
                  "localStorage.clear();"}));

    windows_.main->refuse_with("window is gone");
    auto refused = call("clear_app_cache");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Failed to clear cache: window is gone");
}

TEST_F(CommandRouterTest, ShowLogFileShowsTheFileTheLinesGoTo) {
    std::vector<fs::path> shown;
    // The callback captures this by reference, so assigning to it later changes what the next call
    // gets without installing a new callback.
    Result<void> answer;
    state_.show_in_file_manager = [&](const fs::path& file) {
        shown.push_back(file);
        return answer;
    };
    // No log file has been set up yet, so the command must fail by itself, without asking the file
    // manager to show a path that isn't in use.
    auto off = call("show_log_file");
    ASSERT_FALSE(off.ok());
    EXPECT_EQ(off.error(), "Failed to show the log file: the log file is off");
    EXPECT_TRUE(shown.empty());

    const fs::path folder = home_.root() / "state" / "sorvik";
    // From here on the log has a file, and the path handed to the callback must be the one inside
    // this folder. The array argument in the next call shows that arguments are ignored.
    const LogToFile log_file(folder);
    auto done = call("show_log_file", json::array({"ignored"}));
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(*done, "null");
    EXPECT_EQ(shown, std::vector<fs::path>{folder / "sorvik.log"});

    answer = make_error("no file manager answered");
    auto refused = call("show_log_file");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Failed to show the log file: no file manager answered");
}

// The record has no sessions, so there is nothing to upload, yet the missing device is still
// reported: an empty record is no shortcut to success.
TEST_F(CommandRouterTest, SyncWithoutDeviceInfoIsAnError) {
    const json empty = {{"device_id", "d"},
                        {"sessions", json::array()},
                        {"last_sync", 0},
                        {"total_unsync_time", 0}};
    auto answer = call("sync_time_data", {{"timeData", empty}});
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "No device info available");
}

// The upload goes as the device the setup hook recorded: before that, nothing is sent, written or
// printed.
TEST_F(CommandRouterTest, WithoutDeviceInfoASyncSendsAndWritesNothing) {
    // A real listener is needed here, because a request sent by mistake would otherwise leave no
    // trace to check.
    test::StubServer server;
    AppState state(server.base_url());
    CommandRouter router(state, windows_);
    // One finished session of 160 - 100 = 60 and one still open with 30, which add up to the total
    // of 90. Saving it first gives the sync a file it could wrongly change.
    const LocalTimeData kept{"page-dev", {{100, 160, 60}, {200, std::nullopt, 30}}, 5, 90};
    ASSERT_TRUE(state.time_store->save(kept).ok());
    const fs::path store_file = home_.data_dir() / "time_data.json";
    const std::string before = test::read_file(store_file);
    for (const LocalTimeData& data : {kept, LocalTimeData{"d", {}, 0, 0}}) {
        const json args = {{"timeData", json::parse(*to_compact_json(data))}};
        PendingCall sync;
        ::testing::internal::CaptureStdout();
        // The result is kept and asserted after the capture has ended. An ASSERT here would leave
        // the test with standard output still captured. The capture also has to last until the
        // answer is in, as the command may run on another thread.
        const bool routed = router.route("sync_time_data", args, sync.reply());
        const auto answer = sync.get();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        ASSERT_TRUE(routed);
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error(), "No device info available");
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(test::read_file(store_file), before);
    EXPECT_FALSE(fs::exists(home_.data_dir() / "time_upload.json"));
}

// A sync that waits for a slow server must not hold back other calls, and every call gets
// exactly one answer.
TEST_F(CommandRouterTest, ASlowSyncDelaysNoOtherCall) {
    test::StubServer server;
    test::ScriptedReply slow;
    // Long enough that eight quick calls should be answered well before the upload is, which is
    // what the count of 0 answers below relies on.
    slow.delay = 1500ms;
    server.reply("/tauri/bulk-time-update", slow);
    AppState state(server.base_url());
    // Without a recorded device the sync would fail at once and never wait for the server, and the
    // test would prove nothing.
    state.set_device_info(DeviceInfo{.device_id = "dev", .os = "Linux"});
    CommandRouter router(state, windows_);

    const json data = {{"device_id", "d"},
                       {"sessions", {{{"start_time", 1}, {"end_time", 61}, {"duration", 60}}}},
                       {"last_sync", 0},
                       {"total_unsync_time", 60}};
    PendingCall sync;
    ASSERT_TRUE(router.route("sync_time_data", {{"timeData", data}}, sync.reply()));
    std::vector<PendingCall> quick(8);
    for (auto& call : quick) ASSERT_TRUE(router.route("get_device_info", {}, call.reply()));
    for (auto& call : quick) {
        auto answer = call.get();
        EXPECT_TRUE(answer.ok()) << answer.error();
    }
    EXPECT_EQ(sync.answers(), 0) << "the quick calls waited for the sync";
    auto synced = sync.get();
    ASSERT_TRUE(synced.ok()) << synced.error();
    EXPECT_EQ(*synced, "true");
    EXPECT_EQ(sync.answers(), 1);
    EXPECT_EQ(server.requests_to("/tauri/bulk-time-update").size(), 1u);
}

// However many syncs and loads a server that never answers holds, the other commands find a free
// worker; a network lane that is full answers at once; every call gets exactly one answer.
TEST_F(CommandRouterTest, AStuckServerHoldsNoWorkerTheOtherCommandsNeed) {
    // Held by pointer so that the test can destroy the server while calls are still waiting on it.
    auto server = std::make_unique<test::StubServer>();
    test::ScriptedReply never;
    never.never_answer = true;
    server->reply("/tauri/bulk-time-update", never);
    AppState state(server->base_url());
    state.set_device_info(DeviceInfo{.device_id = "dev", .os = "Linux"});
    // The same limits go to the router and into the arithmetic below, so the test still fits if
    // the defaults change.
    const CommandLanes lanes;
    CommandRouter router(state, windows_, lanes);
    const json data = {{"device_id", "d"},
                       {"sessions", {{{"start_time", 1}, {"end_time", 61}, {"duration", 60}}}},
                       {"last_sync", 0},
                       {"total_unsync_time", 60}};
    PendingCall first_save;
    ASSERT_TRUE(router.route("save_local_time_data", {{"timeData", data}}, first_save.reply()));
    ASSERT_TRUE(first_save.get().ok());

    // More syncs than their lane runs and queues together, and loads that wait for the upload.
    const std::size_t syncs = lanes.sync_threads + lanes.max_waiting_per_network_lane + 2;
    std::vector<PendingCall> network(syncs + 4);
    for (std::size_t i = 0; i < network.size(); ++i) {
        const bool sync = i < syncs;
        ASSERT_TRUE(router.route(sync ? "sync_time_data" : "load_local_time_data",
                                 sync ? json{{"timeData", data}} : json::object(),
                                 network[i].reply()));
        // Waits up to 1000 x 5 ms for the first upload to reach the server, so that the remaining
        // calls are sure to meet one in flight.
        if (i == 0) {
            for (int wait = 0;
                 wait < 1000 && server->requests_to("/tauri/bulk-time-update").empty(); ++wait)
                std::this_thread::sleep_for(5ms);
            ASSERT_EQ(server->requests_to("/tauri/bulk-time-update").size(), 1u);
        }
    }

    const auto asked = std::chrono::steady_clock::now();
    PendingCall save;
    PendingCall device;
    ASSERT_TRUE(router.route("save_local_time_data", {{"timeData", data}}, save.reply()));
    ASSERT_TRUE(router.route("get_device_info", {}, device.reply()));
    // Each get fails after its 5 s bound, and that is the real check. The elapsed time is printed
    // for the reader and not compared with anything.
    const auto saved = save.get();
    EXPECT_TRUE(saved.ok()) << saved.error();
    const auto described = device.get();
    EXPECT_TRUE(described.ok()) << described.error();
    std::printf("save and get_device_info beside %zu stuck syncs answered in %lld ms\n", syncs,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - asked)
                                           .count()));

    // Those its lane could not take were answered at once, with why.
    std::size_t refused = 0;
    for (std::size_t i = 0; i < syncs; ++i) {
        // No answer yet means that the sync is running or queued. The loads at the end of the
        // vector are left out, since they are not refused by the sync lane.
        if (network[i].answers() == 0) continue;
        EXPECT_EQ(network[i].get().error(), lane_full_error("sync_time_data"));
        ++refused;
    }
    // More than 2 is possible: syncs may arrive faster than free threads take them from the queue,
    // which then fills up early.
    EXPECT_GE(refused, 2u);

    // The server goes: everything still waiting ends, each call with one answer.
    server.reset();
    // The contents don't matter here, just that an answer arrives within 10 s. Refused calls were
    // read above already and return at once.
    for (auto& call : network) (void)call.get(10s);
    for (std::size_t i = 0; i < network.size(); ++i) EXPECT_EQ(network[i].answers(), 1) << i;
}

// The end of a run while a server that never answers holds one sync in flight and more wait, in
// run_client's order: the state, then the window finder, then the router; shut down once the
// window is gone, then destroyed the other way round. The process may live on only for the upload
// already sent, and that upload stays written down, to be sent again under its key.
TEST_F(CommandRouterTest, TheRunEndsWithinTheRequestLimitWhileSyncsAreStuck) {
    test::StubServer server;
    test::ScriptedReply never;
    never.never_answer = true;
    server.reply("/tauri/bulk-time-update", never);
    const net::HttpLimits limits{1000ms, 1500ms};
    const json data = {{"device_id", "d"},
                       {"sessions", {{{"start_time", 1}, {"end_time", 61}, {"duration", 60}}}},
                       {"last_sync", 0},
                       {"total_unsync_time", 60}};
    // Declared outside the run so that the answers can still be examined after the router and its
    // state are destroyed.
    std::vector<PendingCall> calls(10);
    std::chrono::milliseconds ending{0};

    finishes_within(limits.total + 5s, [&] {
        std::chrono::steady_clock::time_point window_gone;
        {
            // This inner block is the run itself. Its closing brace destroys the router, the
            // windows and the state, so the time taken after it includes whatever those
            // destructors wait for.
            AppState state(server.base_url());
            state.http_limits = limits;
            state.set_device_info(DeviceInfo{.device_id = "dev", .os = "Linux"});
            test::FakeWindows windows;
            CommandRouter router(state, windows);
            PendingCall save;
            ASSERT_TRUE(router.route("save_local_time_data", {{"timeData", data}}, save.reply()));
            ASSERT_TRUE(save.get().ok());
            for (std::size_t i = 0; i < calls.size(); ++i) {
                // Eight syncs, then two loads. The loop pauses after the first sync until the
                // server has its upload, so the other nine calls are made behind a request already
                // sent.
                const bool sync = i < 8;
                ASSERT_TRUE(router.route(sync ? "sync_time_data" : "load_local_time_data",
                                         sync ? json{{"timeData", data}} : json::object(),
                                         calls[i].reply()));
                for (int wait = 0;
                     i == 0 && wait < 1000 && server.requests_to("/tauri/bulk-time-update").empty();
                     ++wait)
                    std::this_thread::sleep_for(2ms);
            }
            window_gone = std::chrono::steady_clock::now();
            router.shut_down();
            // A call that still comes is answered at once.
            PendingCall late;
            // The call still counts as handled because the name is known. The 0ms bound demands
            // that the refusal is there by the time route returns.
            ASSERT_TRUE(router.route("get_device_info", {}, late.reply()));
            EXPECT_EQ(late.get(0ms).error(),
                      "command get_device_info refused: the program is closing");
        }
        ending = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - window_gone);
    });
    std::printf("the run ended %lld ms after its window closed (request limit %lld ms)\n",
                static_cast<long long>(ending.count()),
                static_cast<long long>(limits.total.count()));

    // No upload began after the end: the one in flight is the only one the server saw.
    const auto uploads = server.requests_to("/tauri/bulk-time-update");
    ASSERT_EQ(uploads.size(), 1u);
    // A fresh object over the same home folder sees just what reached the disk, as a restarted
    // program would.
    Uploads next_run;  // what the next run finds in the data folder
    const auto pending = next_run.pending_upload();
    ASSERT_TRUE(pending.ok() && pending->has_value()) << "the unanswered upload was not kept";
    // The kept body must equal the one the server received, so that a resend repeats that upload
    // and not a newly built one.
    EXPECT_EQ((*pending)->body, uploads[0].body);
    const auto stored = next_run.store().load();
    ASSERT_TRUE(stored.ok() && stored->has_value());
    // Nothing confirmed the upload, so the saved 60 must still count as unsynced; clearing it here
    // would lose the learner's time.
    EXPECT_EQ((*stored)->total_unsync_time, 60u);

    // The upload that got no reply ends as a successful call with the value false, meaning not
    // synced, and its answer is in by the time the router is gone.
    auto in_flight = calls[0].get(0ms);
    ASSERT_TRUE(in_flight.ok()) << in_flight.error();
    EXPECT_EQ(*in_flight, "false");
    // Calls still queued at the end may go without an answer, so 0 is allowed here; two answers
    // never are.
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_LE(calls[i].answers(), 1) << i;
}

// A page that loads the record while an upload is in flight (a reload of the dashboard) gets the
// record as the upload leaves it, not the one about to be cleared.
TEST_F(CommandRouterTest, LoadDuringAnUploadAnswersWithWhatTheUploadLeft) {
    test::StubServer server;
    test::ScriptedReply slow;
    // Leaves a window of 600 ms in which the load can be made while the upload is still open.
    slow.delay = 600ms;
    server.reply("/tauri/bulk-time-update", slow);
    AppState state(server.base_url());
    state.set_device_info(DeviceInfo{.device_id = "dev", .os = "Linux"});
    CommandRouter router(state, windows_);
    const json data = {{"device_id", "d"},
                       {"sessions", {{{"start_time", 1}, {"end_time", 61}, {"duration", 60}}}},
                       {"last_sync", 0},
                       {"total_unsync_time", 60}};
    PendingCall save;
    ASSERT_TRUE(router.route("save_local_time_data", {{"timeData", data}}, save.reply()));
    ASSERT_TRUE(save.get().ok());

    PendingCall sync;
    ASSERT_TRUE(router.route("sync_time_data", {{"timeData", data}}, sync.reply()));
    // Waits up to 500 x 2 ms for the upload to arrive. A load made earlier might run before the
    // sync and rightly return the old record.
    for (int i = 0; i < 500 && server.requests_to("/tauri/bulk-time-update").empty(); ++i)
        std::this_thread::sleep_for(2ms);
    PendingCall load;
    ASSERT_TRUE(router.route("load_local_time_data", {}, load.reply()));
    const auto loaded = load.get();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    const json record = json::parse(*loaded);
    // The saved record had one session, a total of 60 and a last_sync of 0. Seeing all three
    // changed shows that the load waited for the upload to finish and did not read the file early.
    EXPECT_EQ(record.at("sessions"), json::array());
    EXPECT_EQ(record.at("total_unsync_time"), 0);
    EXPECT_GT(record.at("last_sync").get<std::uint64_t>(), 0u);
    EXPECT_EQ(*sync.get(), "true");
}

}  // namespace
}  // namespace sorvik
