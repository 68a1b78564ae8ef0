#include "log_file.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "log.hpp"
#include "support/temp_home.hpp"

namespace sorvik {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::system_clock;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines of the live file and the older ones it keeps, oldest first.
std::vector<std::string> all_kept_lines(const fs::path& folder) {
    std::vector<std::string> lines;
    for (const char* name : {"sorvik.3.log", "sorvik.2.log", "sorvik.1.log", "sorvik.log"}) {
        for (auto& line : lines_of(test::read_file(folder / name))) lines.push_back(line);
    }
    return lines;
}

// The text of a file line, its time stamp checked and taken off.
std::string text_of(const std::string& line) {
    static const std::regex stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z )");
    if (!std::regex_search(line, stamp)) return "<no time stamp> " + line;
    return line.substr(25);
}

TEST(UtcTimeStamp, IsIso8601WithMillisecondsInUtc) {
    const struct {
        long long ms;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1797569592345, "2026-12-18T04:53:12.345Z"},
        {1709251199999, "2024-02-29T23:59:59.999Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utc_time_stamp(system_clock::time_point(milliseconds(c.ms))), c.text);
}

class LogFileTest : public test::TempHomeTest {
  protected:
    fs::path folder_ = home_.root() / "state" / "sorvik";
};

TEST_F(LogFileTest, StandardOutputKeepsItsTextsAndTheFileGetsThemWithTimesAndNoSecrets) {
    const std::string page =
        "Navigated to https://learn.example/secured-courses?app=true&token=1765000000000&"
        "device_id=d-1&app_signature=ZGV2%3D";
    testing::internal::CaptureStdout();
    {
        const LogToFile log_file(folder_);
        EXPECT_EQ(current_log_file(), folder_ / "sorvik.log");
        log_line("Syncing 60 seconds of time data");
        log_line(page);
    }
    log_line("after the run");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Syncing 60 seconds of time data\n" + page + "\nafter the run\n");
    EXPECT_EQ(current_log_file(), std::nullopt);

    const auto lines = lines_of(test::read_file(folder_ / "sorvik.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(text_of(lines[0]), "Syncing 60 seconds of time data");
    EXPECT_EQ(text_of(lines[1]),
              "Navigated to https://learn.example/secured-courses?app=true&token=***&"
              "device_id=d-1&app_signature=***");

    // A second run appends.
    testing::internal::CaptureStdout();
    {
        const LogToFile log_file(folder_);
        log_line("second run");
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(text_of(lines_of(test::read_file(folder_ / "sorvik.log")).back()), "second run");
}

// Numbered lines of about a kilobyte each across four shifts: the live file never passes the
// bound, three older files stay, and together they hold the newest lines without a gap.
TEST_F(LogFileTest, ShiftsTheFilesBeforeALineWouldPassTheBoundAndKeepsThree) {
    auto opened = LogFile::open(folder_);
    ASSERT_TRUE(opened.ok()) << opened.error();
    LogFile& file = *opened;
    const std::string filler(970, 'x');
    const system_clock::time_point at{};
    int written = 0;
    std::uintmax_t live = 0, largest_live = 0;
    for (int shifts = 0; shifts < 4; ++written) {
        ASSERT_TRUE(file.append("line " + std::to_string(written) + " " + filler, at).ok());
        const auto now = fs::file_size(folder_ / "sorvik.log");
        if (now < live) ++shifts;
        live = now;
        largest_live = std::max(largest_live, live);
        ASSERT_LT(written, 10000) << "no shift happened";
    }
    EXPECT_LE(largest_live, LogFile::kMaxBytes);
    EXPECT_EQ(test::entries_of(folder_), (std::vector<std::string>{"sorvik.1.log", "sorvik.2.log",
                                                                   "sorvik.3.log", "sorvik.log"}));
    const auto line_size = fs::file_size(folder_ / "sorvik.log");  // the one line after the shift
    for (const char* name : {"sorvik.1.log", "sorvik.2.log", "sorvik.3.log"}) {
        const auto size = fs::file_size(folder_ / name);
        EXPECT_LE(size, LogFile::kMaxBytes) << name;
        EXPECT_GT(size + line_size, LogFile::kMaxBytes) << name << " was shifted too early";
    }
    const auto kept = all_kept_lines(folder_);
    ASSERT_FALSE(kept.empty());
    const int first = written - static_cast<int>(kept.size());
    EXPECT_GT(first, 0) << "the oldest file was never dropped";
    for (std::size_t i = 0; i < kept.size(); ++i)
        ASSERT_EQ(text_of(kept[i]),
                  "line " + std::to_string(first + static_cast<int>(i)) + " " + filler);
}

TEST_F(LogFileTest, AFileLeftByAnEarlierRunCountsTowardsTheBound) {
    test::write_file(folder_ / "sorvik.log", std::string(LogFile::kMaxBytes - 10, 'o') + "\n");
    auto opened = LogFile::open(folder_);
    ASSERT_TRUE(opened.ok()) << opened.error();
    ASSERT_TRUE(opened->append("next", system_clock::time_point{}).ok());
    EXPECT_EQ(fs::file_size(folder_ / "sorvik.1.log"), LogFile::kMaxBytes - 9);
    EXPECT_EQ(test::read_file(folder_ / "sorvik.log"), "1970-01-01T00:00:00.000Z next\n");
}

// Eight threads at once, with shifts among their lines: every line arrives whole, once, each
// thread's in its order, on standard output and in the files alike.
TEST_F(LogFileTest, LinesFromSeveralThreadsArriveWholeAndInTheirOrder) {
    constexpr int kThreads = 8;
    constexpr int kLinesEach = 250;
    const std::string payload(300, 'p');
    testing::internal::CaptureStdout();
    {
        const LogToFile log_file(folder_, 200'000);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t, &payload] {
                for (int n = 0; n < kLinesEach; ++n)
                    log_line("thread " + std::to_string(t) + " line " + std::to_string(n) + " " +
                             payload);
            });
        }
        for (auto& thread : threads) thread.join();
    }
    const auto printed = lines_of(testing::internal::GetCapturedStdout());
    ASSERT_TRUE(fs::exists(folder_ / "sorvik.1.log")) << "no shift among the threads' lines";

    const std::regex whole(R"(thread (\d) line (\d+) p{300})");
    const auto check = [&](const std::vector<std::string>& lines, const char* where) {
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLinesEach)) << where;
        std::vector<int> next(kThreads, 0);
        for (const auto& line : lines) {
            std::smatch parts;
            ASSERT_TRUE(std::regex_match(line, parts, whole)) << where << ": " << line;
            const int t = std::stoi(parts[1]);
            ASSERT_EQ(std::stoi(parts[2]), next[t]++) << where << ": " << line;
        }
    };
    check(printed, "standard output");
    std::vector<std::string> texts;
    for (const auto& line : all_kept_lines(folder_)) texts.push_back(text_of(line));
    check(texts, "the files");
}

// The folder cannot be made (a file stands in its way), or the file cannot be written: standard
// output gets every line all the same, and one line says the file is off.
TEST_F(LogFileTest, AFolderThatCannotBeMadeLeavesStandardOutputAsItIs) {
    test::write_file(home_.root() / "state", "a file where the folder would go");
    testing::internal::CaptureStdout();
    {
        const LogToFile log_file(folder_);
        EXPECT_EQ(current_log_file(), std::nullopt);
        log_line("Bulk time update successful");
    }
    const auto printed = lines_of(testing::internal::GetCapturedStdout());
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0].rfind("Log file off: cannot create " + folder_.string() + ": ", 0), 0u)
        << printed[0];
    EXPECT_EQ(printed[1], "Bulk time update successful");

    testing::internal::CaptureStdout();
    { const LogToFile log_file(std::nullopt); }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Log file off: the system names no folder for it\n");
}

TEST_F(LogFileTest, AShiftThatFailsTurnsTheFileOffOnceAndTheLinesGoOn) {
    // A folder that is not empty where the oldest file would go cannot be replaced.
    test::write_file(folder_ / "sorvik.3.log" / "kept", "x");
    test::write_file(folder_ / "sorvik.2.log", "older\n");
    test::write_file(folder_ / "sorvik.log", std::string(990, 'o') + "\n");
    testing::internal::CaptureStdout();
    {
        const LogToFile log_file(folder_, 1000);
        log_line("this line would pass the bound");
        log_line("and this one goes to standard output only");
        EXPECT_EQ(current_log_file(), std::nullopt);
    }
    const auto printed = lines_of(testing::internal::GetCapturedStdout());
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(printed[0], "this line would pass the bound");
    EXPECT_EQ(printed[1].rfind(
                  "Log file off: cannot remove " + (folder_ / "sorvik.3.log").string() + ": ", 0),
              0u)
        << printed[1];
    EXPECT_EQ(printed[2], "and this one goes to standard output only");
}

#ifndef _WIN32
TEST_F(LogFileTest, AFullDiskTurnsTheFileOffOnceAndTheLinesGoOn) {
    fs::create_directories(folder_);
    fs::create_symlink("/dev/full", folder_ / "sorvik.log");
    testing::internal::CaptureStdout();
    {
        const LogToFile log_file(folder_);
        log_line("Heartbeat successful: {}");
        log_line("Sending heartbeat for device: d-1");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Heartbeat successful: {}\nLog file off: cannot write " +
                  (folder_ / "sorvik.log").string() +
                  ": No space left on device\nSending heartbeat for device: d-1\n");
}
#endif

}  // namespace
}  // namespace sorvik
