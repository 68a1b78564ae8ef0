// How a save meets the store, and what an accepted upload leaves: the rules that keep every
// second of learning time exactly once.
#include "time/record_merge.hpp"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace sorvik {
namespace {

const TimeSession a{100, 160, 60};
const TimeSession b{200, 230, 30};
const TimeSession running{300, std::nullopt, 40};

struct SaveCase {
    const char* name;
    LocalTimeData saved;
    std::optional<LocalTimeData> stored;
    std::vector<TimeSession> uploaded;  // accepted earlier in this run
    LocalTimeData expected;
};

TEST(RecordMerge, ASaveKeepsWhatItDidNotKnowAndDropsWhatTheServerHas) {
    const SaveCase cases[] = {
        {"no store: exactly the page's record", {"d", {a, a}, 5, 999}, std::nullopt, {},
         {"d", {a, a}, 5, 999}},
        {"the store's own session (a platform page) stays, in start order",
         {"d", {a, running}, 5, 100}, LocalTimeData{"d", {a, b}, 5, 90}, {},
         {"d", {a, b, running}, 5, 130}},
        {"an older save cannot shorten a session the store holds longer",
         {"d", {a, {300, std::nullopt, 10}}, 5, 70}, LocalTimeData{"d", {a, running}, 5, 100}, {},
         {"d", {a, running}, 5, 100}},
        {"a longer entry from the page replaces the store's",
         {"d", {a, running}, 5, 100}, LocalTimeData{"d", {a, {300, std::nullopt, 10}}, 5, 70}, {},
         {"d", {a, running}, 5, 100}},
        {"what the server accepted leaves a late save", {"d", {a, b}, 5, 90},
         LocalTimeData{"d", {}, 50, 0}, {a}, {"d", {b}, 50, 30}},
        {"a running session continues from the end of its uploaded part",
         {"d", {a, running}, 5, 100}, std::nullopt, {a, {300, std::nullopt, 25}},
         {"d", {{325, std::nullopt, 15}}, 5, 15}},
        {"the page's whole running session meets the store's continuation: one entry",
         {"d", {{300, std::nullopt, 50}, {325, std::nullopt, 15}}, 5, 65},
         LocalTimeData{"d", {{325, std::nullopt, 20}}, 50, 20}, {{300, std::nullopt, 25}},
         {"d", {{325, std::nullopt, 25}}, 50, 25}},
        {"a total beyond the sessions stays beyond them", {"d", {}, 5, 42},
         LocalTimeData{"d", {b}, 5, 30}, {}, {"d", {b}, 5, 72}},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        UploadLedger ledger;
        ledger.add(c.uploaded);
        EXPECT_EQ(merge_save(c.saved, c.stored, ledger), c.expected);
    }
}

TEST(RecordMerge, OnlyTheNewestHundredSessionsStay) {
    LocalTimeData saved{"d", {}, 5, 0};
    for (std::uint64_t i = 1; i <= 100; ++i) saved.sessions.push_back({i * 10, i * 10 + 5, 5});
    saved.total_unsync_time = 500;
    const LocalTimeData stored{"d", {{1, 6, 5}}, 5, 5};  // older than all of the page's
    const LocalTimeData merged = merge_save(saved, stored, UploadLedger{});
    EXPECT_EQ(merged, saved);

    LocalTimeData record = saved;
    ASSERT_TRUE(put_session(record, {2000, std::nullopt, 7}));
    ASSERT_EQ(record.sessions.size(), 100u);
    EXPECT_EQ(record.sessions.front().start_time, 20u);
    EXPECT_EQ(record.sessions.back().start_time, 2000u);
    EXPECT_EQ(record.total_unsync_time, 502u);
}

TEST(RecordMerge, TheProgramsEntryReplacesItsOwnEarlierOneButNeverShortensIt) {
    LocalTimeData record{"d", {a}, 5, 60};
    EXPECT_TRUE(put_session(record, {300, std::nullopt, 20}));
    EXPECT_TRUE(put_session(record, {300, 345, 45}));
    EXPECT_FALSE(put_session(record, {300, std::nullopt, 30}));  // a late open save
    EXPECT_FALSE(put_session(record, {300, 345, 45}));           // nothing new
    EXPECT_EQ(record, (LocalTimeData{"d", {a, {300, 345, 45}}, 5, 105}));
}

TEST(RecordMerge, UploadChainsOfOneRunningSessionTrimInTurn) {
    UploadLedger ledger;
    ledger.add({{300, std::nullopt, 25}});
    ledger.add({{325, std::nullopt, 10}});
    ledger.add({{0, std::nullopt, 0}});  // holds no second: remembers nothing
    std::vector<TimeSession> sessions{{300, 400, 100}, {0, std::nullopt, 4}, {325, 330, 5}};
    EXPECT_EQ(ledger.trim(sessions), 35u + 5u);
    EXPECT_EQ(sessions, (std::vector<TimeSession>{{335, 400, 65}, {0, std::nullopt, 4}}));
}

}  // namespace
}  // namespace sorvik
