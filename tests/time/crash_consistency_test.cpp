// A process saving the store is killed at random moments, hundreds of times: each time the store
// and the unanswered upload read back whole, as the version before or after the write that was cut
// off, the learning history reads back strictly with no second taken away, and the start-up
// clean-up leaves none of the writer's temporary files.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "crash_records.hpp"
#include "data_dir.hpp"
#include "support/temp_home.hpp"
#include "time/learning_history.hpp"
#include "time/time_store.hpp"
#include "time/uploads.hpp"

extern char** environ;

namespace sorvik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kKills = 300;

class CrashConsistencyTest : public test::TempHomeTest {};

TEST_F(CrashConsistencyTest, KilledWritesLeaveTheOldOrTheNewFileAndNoTemporaryOne) {
    const std::random_device::result_type seed = std::random_device{}();
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    // From the moment the child says it is writing: up to a few dozen of its rounds.
    std::uniform_int_distribution<int> moment_us(0, 20'000);

    Uploads uploads;
    TimeStore& store = uploads.store();
    ASSERT_TRUE(store.save(test::crash_record(false)));
    ASSERT_TRUE(uploads.keep_pending_upload(test::crash_upload(false)));
    const LearningHistory history(home_.data_dir());
    ASSERT_TRUE(history.add({test::kHistorySecond}));
    std::uint64_t history_seconds = 1;
    const std::vector<std::string> settled = test::entries_of(home_.data_dir());

    int cut_mid_write = 0;
    for (int kill_no = 0; kill_no < kKills; ++kill_no) {
        SCOPED_TRACE("kill " + std::to_string(kill_no));
        char program[] = SORVIK_STORE_WRITER;
        char* argv[] = {program, nullptr};
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, started[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, started[0]);
        pid_t child = -1;
        const int spawned = posix_spawn(&child, program, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(started[1]);
        if (spawned != 0) ::close(started[0]);
        ASSERT_EQ(spawned, 0);
        char byte = 0;
        const ssize_t got = ::read(started[0], &byte, 1);
        ::close(started[0]);
        ASSERT_EQ(got, 1) << "the writer ended before it started writing";
        std::this_thread::sleep_for(std::chrono::microseconds(moment_us(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;

        const auto loaded = store.load();
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        ASSERT_TRUE(loaded->has_value());
        ASSERT_TRUE(**loaded == test::crash_record(false) || **loaded == test::crash_record(true))
            << "a torn store";
        const auto pending = uploads.pending_upload();
        ASSERT_TRUE(pending.ok()) << pending.error();
        ASSERT_TRUE(pending->has_value());
        ASSERT_TRUE(**pending == test::crash_upload(false) || **pending == test::crash_upload(true))
            << "a torn upload";
        const auto days = history.days();  // a damaged file would be set aside and show below
        ASSERT_TRUE(days.ok()) << days.error();
        ASSERT_EQ(days->size(), 1u);
        ASSERT_GE(days->front().seconds, history_seconds) << "the history lost a second";
        history_seconds = days->front().seconds;

        if (test::entries_of(home_.data_dir()) != settled) ++cut_mid_write;
        remove_interrupted_writes(home_.data_dir());
        ASSERT_EQ(test::entries_of(home_.data_dir()), settled);
    }
    std::printf("%d kills, %d of them in the middle of a write\n", kKills, cut_mid_write);
    // Otherwise the kills all fell between writes and the clean-up was never put to the test.
    EXPECT_GT(cut_mid_write, 0);
}

}  // namespace
}  // namespace sorvik
