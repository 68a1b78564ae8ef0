// The learning history: its strict reader, how accepted seconds land on local days within the
// bound of days, and a damaged file set aside for a new one.
#include "time/learning_history.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_home.hpp"

namespace sorvik {
namespace {

namespace fs = std::filesystem;

// A day per 1000 s, for the tests: starts 0..999 are 2026-01-01, 1000..1999 the day after, and so
// on to the end of April; later ones the "system" cannot date.
std::string test_date(std::uint64_t start) {
    // February has 28 days because 2026 is no leap year. The four months make 120 days, so starts
    // from 120000 on fall through to the empty string.
    constexpr std::uint64_t kMonthDays[] = {31, 28, 31, 30};
    std::uint64_t day = start / 1000;
    for (std::uint64_t month = 0; month < 4; ++month) {
        // `day` counts from 0 within the month being tried. Start 59500 is day 59: less January's
        // 31 it is 28, not below February's 28, so that comes off too and day 0 of March gives
        // "2026-03-01".
        if (day < kMonthDays[month]) {
            char text[16];
            std::snprintf(text, sizeof text, "2026-%02d-%02d", static_cast<int>(month + 1),
                          static_cast<int>(day + 1));
            return text;
        }
        day -= kMonthDays[month];
    }
    return "";
}

TEST(LearningHistory, TheReaderTakesOnlyTheFilesOwnShape) {
    struct Case {
        const char* text;
        const char* error;  // nullptr: read
    };
    // The accepted texts mark the edges: no days at all, space around the object, either order of
    // the two keys, a leap day in 2024 and 2^53-1 seconds. The refused ones step just past them,
    // with 29 February 2023 and 2^53 seconds. Equal dates are refused like falling ones, so a day
    // can appear only once.
    const Case cases[] = {
        {R"({"days": []})", nullptr},
        {R"( {"days":[{"date":"2024-02-29","seconds":1},{"seconds":9007199254740991,"date":"2026-12-16"}]} )",
         nullptr},
        {"", "not JSON"},
        {R"({"days": [})", "not JSON"},
        {R"([])", "expected an object with `days` only"},
        {R"({"days": [], "more": 1})", "expected an object with `days` only"},
        {R"({"days": {}})", "`days` is not an array"},
        {R"({"days": [{"date": "2026-12-16"}]})", "a day is not {\"date\", \"seconds\"}"},
        {R"({"days": [{"date": "2026-12-16", "seconds": 5, "x": 1}]})",
         "a day is not {\"date\", \"seconds\"}"},
        {R"({"days": [{"date": "2026-12-1", "seconds": 5}]})", "a date is not a calendar day YYYY-MM-DD"},
        {R"({"days": [{"date": "2023-02-29", "seconds": 5}]})", "a date is not a calendar day YYYY-MM-DD"},
        {R"({"days": [{"date": "2026-13-01", "seconds": 5}]})", "a date is not a calendar day YYYY-MM-DD"},
        {R"({"days": [{"date": 20261216, "seconds": 5}]})", "a date is not a calendar day YYYY-MM-DD"},
        {R"({"days": [{"date": "2026-12-16", "seconds": 0}]})",
         "a day's seconds are not a whole number from 1 to 2^53-1"},
        {R"({"days": [{"date": "2026-12-16", "seconds": -5}]})",
         "a day's seconds are not a whole number from 1 to 2^53-1"},
        {R"({"days": [{"date": "2026-12-16", "seconds": 1.5}]})",
         "a day's seconds are not a whole number from 1 to 2^53-1"},
        {R"({"days": [{"date": "2026-12-16", "seconds": 9007199254740992}]})",
         "a day's seconds are not a whole number from 1 to 2^53-1"},
        {R"({"days": [{"date": "2026-12-16", "seconds": 1}, {"date": "2026-12-16", "seconds": 1}]})",
         "the days are not in increasing order"},
        {R"({"days": [{"date": "2026-12-16", "seconds": 1}, {"date": "2026-12-15", "seconds": 1}]})",
         "the days are not in increasing order"},
        {"{\"days\": [{\"date\": \"2026-12-16\", \"seconds\": 1}]} \xFF", "not JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = parse_learning_history(c.text);
        if (c.error == nullptr) {
            EXPECT_TRUE(read.ok()) << read.error();
        } else {
            // Stops the test when a bad text is read after all, since there would be no error to
            // compare.
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.error(), c.error);
        }
    }
    // What the writer writes, the reader reads; more than 90 days it refuses.
    std::vector<LearningDay> days;
    // The 91 days run from 2026-01-01 to 2026-04-01 in order, with 1 to 91 seconds, so their
    // number is the only thing the reader can refuse. Without the last one, the 90 days must come
    // back equal.
    for (std::uint64_t d = 0; d < 91; ++d) days.push_back({test_date(d * 1000), d + 1});
    EXPECT_EQ(parse_learning_history(learning_history_json(days)).error(), "more than 90 days");
    days.pop_back();
    EXPECT_EQ(*parse_learning_history(learning_history_json(days)), days);
}

TEST(LearningHistory, AcceptedSecondsLandOnTheDayOfEachSessionsStartAndOnlyTheNewest90DaysStay) {
    // The start alone picks the day: the session from 999 to 1100 counts whole for 1 January,
    // which gives 10 + 60 + 101 = 171. The open session counts by its duration, 30, for the day
    // after, and the one of 0 seconds adds nothing.
    std::vector<LearningDay> days = with_accepted(
        {{"2026-01-01", 10}}, {{100, 160, 60}, {999, 1100, 101}, {1500, std::nullopt, 30}, {1600, 1600, 0}},
        test_date);
    EXPECT_EQ(days, (std::vector<LearningDay>{{"2026-01-01", 171}, {"2026-01-02", 30}}));

    // A session the system cannot date is left out; the rest still counts.
    days = with_accepted(days, {{200'000, 200'010, 10}, {1000, 1005, 5}}, test_date);
    // Start 200000 is day 200, for which `test_date` gives the empty string, so only the 5 seconds
    // at 1000 are added to the 30.
    EXPECT_EQ(days, (std::vector<LearningDay>{{"2026-01-01", 171}, {"2026-01-02", 35}}));

    // Sessions on 100 days: the newest 90 stay.
    std::vector<TimeSession> many;
    // The first two of these days are already in the history, so it comes to 100 different days.
    // Days 0 to 9 go, and with them the 171 and 35 seconds; day 10 is 11 January and day 99 is 10
    // April.
    for (std::uint64_t d = 0; d < 100; ++d) many.push_back({d * 1000, d * 1000 + 5, 5});
    days = with_accepted(days, many, test_date);
    ASSERT_EQ(days.size(), kMaxHistoryDays);
    EXPECT_EQ(days.front(), (LearningDay{"2026-01-11", 5}));
    EXPECT_EQ(days.back(), (LearningDay{"2026-04-10", 5}));
}

class LearningHistoryFile : public test::TempHomeTest {
  protected:
    fs::path folder() const { return home_.data_dir(); }
    fs::path file() const { return folder() / "learning_history.json"; }
    // The folder is made first, as a stream creates no missing directories. The stream is a
    // temporary, so the text is flushed and the file closed before the next statement reads it.
    // Binary mode keeps the bytes as given.
    void write(const std::string& text) {
        fs::create_directories(folder());
        std::ofstream(file(), std::ios::binary) << text;
    }
    std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(LearningHistoryFile, ADamagedFileIsSetAsideAndANewOneBegins) {
    const LearningHistory history(folder());
    // One text breaks off within a day, the other is 71680 bytes of spaces and holds no JSON
    // value.
    for (const std::string& damage : {std::string(R"({"days": [{"date": "2026-12-16")"),
                                      std::string(70 * 1024, ' ')}) {
        SCOPED_TRACE(damage.size());
        write(damage);
        const auto days = history.days();
        ASSERT_TRUE(days.ok()) << days.error();
        EXPECT_TRUE(days->empty());
        EXPECT_FALSE(fs::exists(file()));
        // In the second round the first damaged file is still under this name; finding the new
        // bytes here shows that it was replaced.
        EXPECT_EQ(read(folder() / "learning_history.json.damaged"), damage);
    }
    // The loop left no history file, so this also shows that adding works from nothing.
    ASSERT_TRUE(history.add({{1'700'000'000, 1'700'000'060, 60}}));
    const auto days = history.days();
    ASSERT_TRUE(days.ok());
    ASSERT_EQ(days->size(), 1u);
    // Only the seconds are compared: this history dates sessions without `test_date`, and the
    // local day of that start depends on the time zone.
    EXPECT_EQ(days->front().seconds, 60u);
    EXPECT_EQ(read(file()), learning_history_json(*days));

    ASSERT_TRUE(history.clear());
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(history.days()->empty());
    EXPECT_TRUE(history.clear());  // none to clear: fine
}

}  // namespace
}  // namespace sorvik
