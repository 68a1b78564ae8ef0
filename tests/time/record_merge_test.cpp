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

// `count` ended sessions of 5 s, 10 s apart from 10 on, and their total.
LocalTimeData record_of(std::uint64_t count) {
    LocalTimeData record{"d", {}, 5, 0};
    for (std::uint64_t i = 1; i <= count; ++i) record.sessions.push_back({i * 10, i * 10 + 5, 5});
    record.total_unsync_time = 5 * count;
    return record;
}

// Past the cap the oldest sessions are combined, never dropped: every second stays, on the save,
// on the program's own entry, and with a running session at the cap.
TEST(RecordMerge, PastAHundredSessionsTheOldestAreCombinedAndNoSecondIsDropped) {
    struct Case {
        std::uint64_t sessions;
        TimeSession first;  // what the oldest entry becomes
    };
    const Case cases[] = {
        {100, {10, 15, 5}},
        {101, {10, 25, 10}},
        {130, {10, 315, 155}},  // the 31 oldest in one
    };
    const LocalTimeData empty_store{"d", {}, 5, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sessions);
        const LocalTimeData saved = record_of(c.sessions);
        UploadLedger ledger;
        const LocalTimeData merged = merge_save(saved, empty_store, ledger);
        ASSERT_EQ(merged.sessions.size(), std::min<std::size_t>(c.sessions, kMaxSessions));
        EXPECT_EQ(merged.sessions.front(), c.first);
        EXPECT_EQ(merged.sessions.back(), saved.sessions.back());
        EXPECT_EQ(total_duration(merged.sessions), 5 * c.sessions);
        EXPECT_EQ(merged.total_unsync_time, 5 * c.sessions);
    }

    // The program's own entry at the cap, with the page's session still running: the two oldest
    // ended ones are combined, the running one is left as it is.
    UploadLedger ledger;
    LocalTimeData record = record_of(99);
    record.sessions.push_back({2000, std::nullopt, 40});
    record.total_unsync_time += 40;
    ASSERT_TRUE(put_session(record, {3000, std::nullopt, 7}, ledger));
    ASSERT_EQ(record.sessions.size(), 100u);
    EXPECT_EQ(record.sessions.front(), (TimeSession{10, 25, 10}));
    EXPECT_EQ(record.sessions[98], (TimeSession{2000, std::nullopt, 40}));
    EXPECT_EQ(record.total_unsync_time, 5 * 99 + 40 + 7);

    // Nothing ended to combine: the record holds more than the cap rather than lose a second.
    std::vector<TimeSession> running;
    for (std::uint64_t i = 1; i <= 101; ++i) running.push_back({i * 10, std::nullopt, 5});
    keep_within_cap(running, ledger);
    EXPECT_EQ(running.size(), 101u);
}

// A page that loaded the record before the store combined its oldest sessions saves them again
// one by one; the store combined them already, and no second counts twice. And the other way
// round: a page that loaded the combination saves it over a store that holds the parts.
TEST(RecordMerge, APagesSessionsThatTheCapCombinedCountOnce) {
    UploadLedger ledger;
    const LocalTimeData apart = record_of(101);
    LocalTimeData combined = apart;
    keep_within_cap(combined.sessions, ledger);
    ASSERT_EQ(combined.sessions.front(), (TimeSession{10, 25, 10}));
    for (const auto& [saved, stored] : {std::pair{apart, combined}, std::pair{combined, apart}}) {
        const LocalTimeData merged = merge_save(saved, stored, ledger);
        EXPECT_EQ(merged.sessions, combined.sessions);
        EXPECT_EQ(merged.total_unsync_time, 505u);
    }
}

TEST(RecordMerge, TheProgramsEntryReplacesItsOwnEarlierOneButNeverShortensIt) {
    LocalTimeData record{"d", {a}, 5, 60};
    UploadLedger ledger;
    EXPECT_TRUE(put_session(record, {300, std::nullopt, 20}, ledger));
    EXPECT_TRUE(put_session(record, {300, 345, 45}, ledger));
    EXPECT_FALSE(put_session(record, {300, std::nullopt, 30}, ledger));  // a late open save
    EXPECT_FALSE(put_session(record, {300, 345, 45}, ledger));           // nothing new
    EXPECT_EQ(record, (LocalTimeData{"d", {a, {300, 345, 45}}, 5, 105}));
}

// The store combined sessions while pages still hold them apart, and uploads carry either form:
// the ledger counts a combination as its parts, and what is left of one is exactly the parts the
// server does not have.
TEST(RecordMerge, ACombinationAndItsPartsAreTheSameSeconds) {
    const TimeSession e1{10, 15, 5}, e2{20, 25, 5}, e3{30, 35, 5};
    struct Case {
        const char* name;
        std::vector<TimeSession> uploaded;
        std::vector<TimeSession> held;  // by a page or the store, after the combining below
        std::vector<TimeSession> left;
    };
    const TimeSession c12{10, 25, 10}, c123{10, 35, 15};
    const Case cases[] = {
        {"the whole uploaded: a page's parts go", {c123}, {e1, e2, e3}, {}},
        {"the whole uploaded: a page's older, smaller combination goes", {c123}, {c12, e3}, {}},
        {"the parts uploaded: the store's combination goes", {e1, e2, e3}, {c123}, {}},
        {"one part uploaded: the rest is exactly the other parts", {e2}, {c123}, {{10, 35, 10}}},
        {"the first part uploaded: the rest starts where it did", {e1}, {c123}, {{20, 35, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UploadLedger ledger;
        const TimeSession whole = ledger.combine(ledger.combine(e1, e2), e3);
        ASSERT_EQ(whole, c123);
        ledger.add(c.uploaded);
        std::vector<TimeSession> held = c.held;
        ledger.trim(held);
        EXPECT_EQ(held, c.left);
        EXPECT_EQ(ledger.trim(held), 0u);  // again: nothing more
    }

    // Combined before a restart, so not known as a combination: every uploaded piece inside its
    // span comes off, once.
    UploadLedger after_restart;
    after_restart.add({{10, 15, 5}, {30, 35, 5}});
    std::vector<TimeSession> sessions{{10, 45, 20}, {50, 55, 5}};
    EXPECT_EQ(after_restart.trim(sessions), 10u);
    EXPECT_EQ(sessions, (std::vector<TimeSession>{{35, 45, 10}, {50, 55, 5}}));
    EXPECT_EQ(after_restart.trim(sessions), 0u);
}

TEST(RecordMerge, SessionsOfNoSecondsGoWithTheUploadThatCarriedThem) {
    const LocalTimeData stored{"d", {{10, 10, 0}, {20, 20, 0}, {30, 35, 5}}, 5, 5};
    UploadLedger ledger;
    const LocalTimeData sent{"d", {{10, 10, 0}, {20, 20, 0}}, 5, 0};
    ledger.add(sent.sessions);
    EXPECT_EQ(after_upload(stored, sent, ledger, 99), (LocalTimeData{"d", {{30, 35, 5}}, 99, 5}));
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
