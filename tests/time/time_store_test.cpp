// time_data.json through the store: round trips, the error texts, the atomic replace, the rule
// that decides what an accepted upload clears, and what it counts as waiting beside an upload.
#include "time/time_store.hpp"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_home.hpp"

namespace sorvik {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMax = 18446744073709551615ull;

// Each test gets a new fixture, and with it a home and a store of its own, so nothing saved or
// accepted in one test reaches the next. The store is given no path; the tests look for its file
// under the home's data folder.
class TimeStoreTest : public test::TempHomeTest {
  protected:
    fs::path store_file() const { return home_.data_dir() / "time_data.json"; }

    // Lists everything in the data folder, so a temporary file left behind by a save shows up
    // beside the store. The folder has to exist, as directory_iterator throws otherwise.
    std::vector<std::string> folder_entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(home_.data_dir()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    TimeStore store_;
};

TEST_F(TimeStoreTest, LoadWithoutStoreIsNothingAndCreatesNothing) {
    const auto loaded = store_.load();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    // A missing store is a success without a record, which callers can tell apart from a store
    // that failed to load.
    EXPECT_FALSE(loaded->has_value());
    EXPECT_FALSE(fs::exists(home_.root() / "data"));
}

TEST_F(TimeStoreTest, SaveCreatesFoldersAndRoundTrips) {
    // The second record has text that needs escaping, non-ASCII text, a running session and the
    // session {1, 2, 3} twice, which must come back twice. The third has the largest number in
    // every numeric member.
    const std::vector<LocalTimeData> records = {
        {"dev", {}, 0, 0},
        {"d\xC3\xA9v \"x\"", {{1, 2, 3}, {4, std::nullopt, 5}, {1, 2, 3}}, 6, 7},
        {"max", {{kMax, kMax, kMax}}, kMax, kMax},
    };
    for (const LocalTimeData& record : records) {
        // Each into a store of its own: a save keeps what only the store holds.
        std::error_code ignored;
        fs::remove(store_file(), ignored);
        ASSERT_TRUE(store_.save(record).ok());
        // Checks the bytes on disk, so the file holds the writer's output with nothing added, not
        // even a final line feed.
        EXPECT_EQ(test::read_file(store_file()), *to_store_json(record));
        const auto loaded = store_.load();
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        ASSERT_TRUE(loaded->has_value());
        EXPECT_EQ(**loaded, record);
    }
    // Nothing but the store is left in the folder: the temporary files are gone.
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"time_data.json"});
}

TEST_F(TimeStoreTest, ShorterSaveLeavesNoTailOfTheLongerOne) {
    ASSERT_TRUE(store_.save({"a-device-id-of-some-length", {}, 0, 0}).ok());
    // Has the shorter device id, so its file is shorter too; overwriting in place without cutting
    // the file would leave the end of the old text behind the new one.
    const LocalTimeData shorter{"dev", {}, 0, 0};
    ASSERT_TRUE(store_.save(shorter).ok());
    EXPECT_EQ(test::read_file(store_file()), *to_store_json(shorter));
}

TEST_F(TimeStoreTest, LoadAcceptsOtherShapesAndDropsUnknownMembersOnTheNextSave) {
    test::write_file(store_file(),
                     R"({"extra":{"a":[1]},"device_id":"d","sessions":[{"start_time":1,)"
                     R"("duration":2,"note":"x"}],"last_sync":3,"total_unsync_time":4})");
    auto loaded = store_.load();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    const LocalTimeData expected{"d", {{1, std::nullopt, 2}}, 3, 4};
    EXPECT_EQ(**loaded, expected);
    // A record has no place for "extra" and "note", so they are lost once it is saved, and the
    // file takes the normal layout.
    ASSERT_TRUE(store_.save(**loaded).ok());
    EXPECT_EQ(test::read_file(store_file()), *to_store_json(expected));

    // The array form of the same record, which must load as an equal one.
    test::write_file(store_file(), R"(["d",[[1,null,2]],3,4])");
    loaded = store_.load();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(**loaded, expected);
}

TEST_F(TimeStoreTest, LoadFailuresNameTheLayerAndLeaveTheFileAlone) {
    struct Case {
        std::string content;
        std::string error;
    };
    const Case cases[] = {
        {"", "Failed to parse time data: EOF while parsing a value at line 1 column 0"},
        {"\xEF\xBB\xBF{\"device_id\":\"d\",\"sessions\":[],\"last_sync\":0,\"total_unsync_time\":"
         "0}",
         "Failed to parse time data: expected value at line 1 column 1"},
        {"{\n  \"device_id\": \"d\",\n  \"sessions\": [\n    {\"start_time\": 1, \"duration\": "
         "12.5}\n"
         "  ],\n  \"last_sync\": 0,\n  \"total_unsync_time\": 0\n}",
         "Failed to parse time data: invalid type: floating point `12.5`, expected u64 at line 4 "
         "column 38"},
        {R"({"device_id":"d","sessions":[{"start_time":1,"duration":-1}],"last_sync":0,)"
         R"("total_unsync_time":0})",
         "Failed to parse time data: invalid value: integer `-1`, expected u64 at line 1 column "
         "58"},
        {R"({"device_id":"d","sessions":[]})",
         "Failed to parse time data: missing field `last_sync` at line 1 column 31"},
        {"{\"device_id\":\"d\xFF\",\"sessions\":[],\"last_sync\":0,\"total_unsync_time\":0}",
         "Failed to read time data: stream did not contain valid UTF-8"},
        // An encoded surrogate is not UTF-8 either.
        {"{\"device_id\":\"\xED\xA0\x80\",\"sessions\":[],\"last_sync\":0,\"total_unsync_time\":0}",
         "Failed to read time data: stream did not contain valid UTF-8"},
    };
    for (const Case& c : cases) {
        test::write_file(store_file(), c.content);
        const auto loaded = store_.load();
        ASSERT_FALSE(loaded.ok()) << c.error;
        EXPECT_EQ(loaded.error(), c.error);
        // A failed load must not repair, empty or delete the file, so its content stays available.
        EXPECT_EQ(test::read_file(store_file()), c.content);
    }
}

TEST_F(TimeStoreTest, StoreThatIsAFolderFailsEveryAccessWithTheSystemsWords) {
    // The inner folder keeps the store path from being an empty folder, which a remove call that
    // also takes empty folders would delete.
    fs::create_directories(store_file() / "inner");
    const auto loaded = store_.load();
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), "Failed to read time data: Is a directory");

    // The new content can be written to a temporary file, but that file cannot replace a folder,
    // so the failure comes at the last step, when there is already something to clean up.
    const auto saved = store_.save({"d", {}, 0, 0});
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "Failed to write time data: Is a directory");
    // The failed replace took its temporary file away again.
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"time_data.json"});

    const auto removed = store_.remove();
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error(), "Failed to remove time data: Is a directory");
    EXPECT_TRUE(fs::exists(store_file() / "inner"));
}

TEST_F(TimeStoreTest, FileWhereTheFolderBelongsFailsTheSaveAndLoadsAsNothing) {
    // Puts a plain file at the data folder's own path, so nothing can exist below it.
    test::write_file(home_.data_dir(), "not a folder");
    const auto saved = store_.save({"d", {}, 0, 0});
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "Failed to write time data: Not a directory");
    // A path that leads through a plain file counts as no store, for load and for remove alike.
    // Only the save, which needs the folder, fails.
    const auto loaded = store_.load();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_FALSE(loaded->has_value());
    EXPECT_TRUE(store_.remove().ok());
    EXPECT_EQ(test::read_file(home_.data_dir()), "not a folder");
}

// A write that fails half way, as on a full disk: the file-size limit stops it after a few bytes.
TEST_F(TimeStoreTest, WriteThatFailsHalfWayKeepsThePreviousStore) {
    const LocalTimeData before{"dev", {{1, 2, 1}}, 3, 1};
    ASSERT_TRUE(store_.save(before).ok());
    LocalTimeData bigger = before;
    // In the store layout each of these sessions takes about 97 bytes, so 200 of them need some
    // 19,400, far over the limit of 1000 set below.
    bigger.sessions.assign(200, TimeSession{1700000000, 1700000600, 600});

    // Going over the file-size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored the write fails with an error instead, and the store can report it.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is only kept here and checked after the limit and the handler are restored: a
    // failing ASSERT leaves the test at once and would keep the limit in force for the tests that
    // follow.
    const auto saved = store_.save(bigger);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "Failed to write time data: File too large");
    const auto loaded = store_.load();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    // The old record is whole because the new one was never moved into its place.
    EXPECT_EQ(**loaded, before);
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"time_data.json"});
}

TEST_F(TimeStoreTest, SerializationFailureLeavesTheStoreAsItWas) {
    ASSERT_TRUE(store_.save({"good", {}, 1, 0}).ok());
    const std::string before = test::read_file(store_file());
    const auto saved = store_.save({"bad\xFF", {}, 0, 0});
    ASSERT_FALSE(saved.ok());
    // Searching backwards from position 0 can only match at the start, so this checks the prefix.
    // The next line checks the reason behind it without fixing the whole message.
    EXPECT_EQ(saved.error().rfind("Failed to serialize time data: ", 0), 0u) << saved.error();
    EXPECT_NE(saved.error().find("invalid UTF-8"), std::string::npos) << saved.error();
    EXPECT_EQ(test::read_file(store_file()), before);
}

TEST_F(TimeStoreTest, RemoveTakesAReadOnlyStoreAndToleratesNone) {
    EXPECT_TRUE(store_.remove().ok());
    ASSERT_TRUE(store_.save({"d", {}, 0, 0}).ok());
    // Deleting a file needs write permission on its folder, not on the file, so a read-only store
    // can still be removed.
    ASSERT_EQ(::chmod(store_file().c_str(), 0444), 0);
    ASSERT_TRUE(store_.remove().ok());
    EXPECT_FALSE(fs::exists(store_file()));
    const auto loaded = store_.load();
    ASSERT_TRUE(loaded.ok());
    EXPECT_FALSE(loaded->has_value());
}

// What the store holds after an upload of `uploaded` was accepted at time 500.
struct AcceptCase {
    const char* name;
    // Raw file content rather than a record, so that rows can hold text that does not parse or is
    // not UTF-8.
    std::optional<std::string> stored;  // file content before; nothing: no file
    LocalTimeData uploaded;
    LocalTimeData expected;
};

// In each row the expected total is the sum of the sessions that are left, and last_sync is 500,
// the time passed to accept_upload.
TEST_F(TimeStoreTest, AcceptedUploadLeavesOnlyWhatItDidNotCarry) {
    const TimeSession a{100, 160, 60};
    const TimeSession b{200, 230, 30};
    const TimeSession c{300, std::nullopt, 15};
    const LocalTimeData sent{"page-dev", {a, b}, 10, 90};
    const auto stored = [](const LocalTimeData& data) { return *to_store_json(data); };
    // Sessions are matched by the seconds they cover. Of a running session stored as 300 with 40
    // seconds, of which 15 were sent, the part from 300 + 15 = 315 with 40 - 15 = 25 seconds
    // stays. In the row with a stored twice both copies go, leaving 15 + 30 = 45 of 165. The
    // store's device id is kept if it can be read; with no store or a broken one the uploaded id
    // is used and no sessions remain.
    const AcceptCase cases[] = {
        {"no store", std::nullopt, sent, {"page-dev", {}, 500, 0}},
        {"store is what was sent", stored(sent), sent, {"page-dev", {}, 500, 0}},
        {"a save added a session during the upload",
         stored({"page-dev", {a, b, c}, 10, 105}),
         sent,
         {"page-dev", {c}, 500, 15}},
        {"a running session grew during the upload: it continues from the uploaded part",
         stored({"page-dev", {a, {300, std::nullopt, 40}}, 10, 100}),
         LocalTimeData{"page-dev", {a, c}, 10, 75},
         {"page-dev", {{315, std::nullopt, 25}}, 500, 25}},
        {"the same seconds stored twice leave together",
         stored({"other-dev", {a, c, a, b}, 10, 165}),
         LocalTimeData{"page-dev", {a}, 10, 60},
         {"other-dev", {c, b}, 500, 45}},
        {"a total beyond the sessions that was sent is synced too",
         stored({"page-dev", {a}, 10, 100}),
         LocalTimeData{"page-dev", {a}, 10, 100},
         {"page-dev", {}, 500, 0}},
        {"nothing sent keeps a store that differs",
         stored({"page-dev", {c}, 10, 15}),
         LocalTimeData{"page-dev", {}, 10, 0},
         {"page-dev", {c}, 500, 15}},
        {"unparsable store", std::string("{\"device_id\":"), sent, {"page-dev", {}, 500, 0}},
        {"unreadable store", std::string("\xFF"), sent, {"page-dev", {}, 500, 0}},
    };
    // Needed because accept_upload does not create the folder, and the row without a store writes
    // no file that would need it.
    fs::create_directories(home_.data_dir());
    for (const AcceptCase& c : cases) {
        SCOPED_TRACE(c.name);
        TimeStore store;  // a run of its own: nothing accepted before
        std::error_code ignored;
        fs::remove(store_file(), ignored);
        if (c.stored) test::write_file(store_file(), *c.stored);
        ASSERT_TRUE(store.accept_upload(c.uploaded, 500).ok());
        EXPECT_EQ(test::read_file(store_file()), *to_store_json(c.expected));
    }
}

// What the learning history counts as waiting besides the store: the sessions of an upload in
// flight that the store does not hold, known by their start or lying within an ended entry (one
// the cap combined them into).
TEST_F(TimeStoreTest, AnUploadInFlightWaitsWithWhatTheStoreDoesNotHold) {
    const TimeSession ended{100, 160, 60};
    const TimeSession running{300, std::nullopt, 15};
    // The two stored sessions make up 60 + 15 = 75 seconds, the base that rows with this store add
    // to.
    const std::string both = *to_store_json({"d", {ended, running}, 0, 75});
    struct Case {
        const char* name;
        std::optional<std::string> stored;  // nothing: no file
        // The sessions of the upload under way, passed to learning_history beside what the file
        // holds.
        std::vector<TimeSession> in_flight;
        std::uint64_t pending;
    };
    // An entry covers its start but not its end: 130 lies within 100 to 160 and adds nothing,
    // while 160 does not and adds its 10 seconds, giving 85. A running entry has no end and covers
    // only its own start, so 310 adds 5 and gives 80. Where the starts are equal the stored
    // duration counts, 15 and not 10. A missing or broken store counts as empty, so the upload's
    // seconds are all that waits.
    const Case cases[] = {
        {"nothing in flight", both, {}, 75},
        {"the same starts", both, {ended, {300, std::nullopt, 10}}, 75},
        {"a start within an ended entry", both, {{130, 140, 10}}, 75},
        {"a start at an ended entry's end", both, {{160, 170, 10}}, 85},
        {"a start after a running entry's", both, {{310, std::nullopt, 5}}, 80},
        {"no store", std::nullopt, {ended, running}, 75},
        {"a store that cannot be read", std::string("{"), {ended}, 60},
    };
    fs::create_directories(home_.data_dir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove(store_file(), ignored);
        if (c.stored) test::write_file(store_file(), *c.stored);
        const auto view = store_.learning_history(c.in_flight);
        ASSERT_TRUE(view.ok()) << view.error();
        // Nothing was added to the history in this home, so there are no days to show; pending
        // seconds do not create one.
        EXPECT_TRUE(view->days.empty());
        EXPECT_EQ(view->pending_seconds, c.pending);
    }
}

TEST_F(TimeStoreTest, AcceptedUploadDoesNotCreateTheFolder) {
    // Unlike save, accepting an upload fails when the folder is missing, and the check below makes
    // sure that the failed call did not leave a new folder behind.
    const auto cleared = store_.accept_upload({"d", {}, 0, 0}, 5);
    ASSERT_FALSE(cleared.ok());
    EXPECT_EQ(cleared.error(), "Failed to write time data: No such file or directory");
    EXPECT_FALSE(fs::exists(home_.data_dir()));
}

}  // namespace
}  // namespace sorvik
