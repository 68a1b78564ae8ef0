// The program's recorder of time on platform pages, driven through orders of window events: what
// it saves, and when.
#include "time/platform_page_recorder.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sorvik {
namespace {

// Timeout 300 s, save every 300 s, sync check every 3600 s, sessions of 5 s and more.
const RecorderTimes kTimes{300, 300, 3600, 5};

// One kind for each call the recorder takes, with calls that carry a flag split in two, so that a
// case reads as a plain list of events.
enum class Kind { input, focus, blur, platform, dashboard, audio_on, audio_off, closing, tick };

struct Event {
    std::uint64_t at;
    Kind kind;
};

// Plays the events into a new recorder and returns its saves and sync checks as one list of texts,
// in the order they came. Keeping both in one list is what lets a case check that the session is
// saved before the sync check.
std::vector<std::string> saves_of(const std::vector<Event>& events) {
    std::vector<std::string> saved;
    // The callbacks hold `saved` by reference, so it is declared before the recorder and outlives
    // it.
    PlatformPageRecorder recorder(
        kTimes,
        [&saved](const TimeSession& s) {
            // A session without an end reads "100-open 300s", an ended one "100-450 350s".
            saved.push_back(std::to_string(s.start_time) + "-" +
                            (s.end_time ? std::to_string(*s.end_time) : std::string("open")) +
                            " " + std::to_string(s.duration) + "s");
        },
        [&saved] { saved.push_back("sync check"); });
    // The recorder learns the time only from these calls, so a gap between events is time in which
    // nobody woke it.
    for (const Event& event : events) {
        switch (event.kind) {
            case Kind::input: recorder.input(event.at); break;
            case Kind::focus: recorder.focus_changed(true, event.at); break;
            case Kind::blur: recorder.focus_changed(false, event.at); break;
            case Kind::platform: recorder.page_shown(true, event.at); break;
            case Kind::dashboard: recorder.page_shown(false, event.at); break;
            case Kind::audio_on: recorder.audio_changed(true, event.at); break;
            case Kind::audio_off: recorder.audio_changed(false, event.at); break;
            case Kind::closing: recorder.closing(event.at); break;
            case Kind::tick: recorder.tick(event.at); break;
        }
    }
    return saved;
}

struct Case {
    const char* name;
    std::vector<Event> events;
    std::vector<std::string> saved;
};

TEST(PlatformPageRecorder, RecordsOnlyWhileTheLearnerIsActiveOnAPlatformPage) {
    using K = Kind;
    // Times are in seconds. A session's duration is counted from its start in each save, so the
    // later save "100-450 350s" covers the earlier "100-open 300s" and does not add to it. In the
    // audio case the tick at 700 comes long after the save was due at 400 and gives one save of
    // 600 s, not two; the sound stops at 900, and the timeout of 300 s puts the end at 1200,
    // though the tick comes at 1300. A click at 95 on the dashboard starts the session at 100,
    // when the platform page appears.
    const Case cases[] = {
        {"input on the dashboard is never recorded",
         {{100, K::input}, {200, K::input}, {290, K::tick}, {390, K::closing}},
         {}},
        {"a click that opens a platform page carries the session into it; back ends it",
         {{95, K::input}, {100, K::platform}, {130, K::input}, {140, K::dashboard}},
         {"100-140 40s"}},
        {"a page that opened itself records nothing until the learner acts",
         {{1000, K::platform}, {1010, K::input}, {1050, K::blur}},
         {"1010-1050 40s"}},
        {"without input the session ends at the last input plus the timeout",
         {{100, K::platform}, {100, K::input}, {450, K::tick}},
         {"100-400 300s"}},
        {"input after a gap nobody ticked through: the old session ended back then",
         {{100, K::platform}, {100, K::input}, {1000, K::input}, {1020, K::blur}},
         {"100-400 300s", "1000-1020 20s"}},
        {"focus lost and regained: two sessions, the time away counts for nothing",
         {{100, K::platform}, {100, K::input}, {160, K::blur}, {500, K::input}, {600, K::focus},
          {660, K::closing}},
         {"100-160 60s", "600-660 60s"}},
        {"sessions under five seconds are not saved",
         {{100, K::platform}, {100, K::input}, {104, K::blur}},
         {}},
        {"a running session is saved open every save interval, then ended",
         {{100, K::platform}, {100, K::input}, {250, K::input}, {400, K::tick}, {420, K::input},
          {450, K::dashboard}},
         {"100-open 300s", "100-450 350s"}},
        {"audio in the focused window is activity for as long as it plays",
         {{100, K::platform}, {100, K::audio_on}, {700, K::tick}, {900, K::audio_off},
          {1300, K::tick}},
         {"100-open 600s", "100-1200 1100s"}},
        {"audio in a window without focus records nothing",
         {{100, K::platform}, {100, K::input}, {110, K::blur}, {120, K::audio_on}, {900, K::tick}},
         {"100-110 10s"}},
        {"closing ends the session; nothing is recorded after it",
         {{100, K::platform}, {100, K::input}, {150, K::closing}, {160, K::input},
          {170, K::focus}, {900, K::tick}},
         {"100-150 50s"}},
        {"the sync check comes hourly while platform pages are shown, after saving the session",
         {{100, K::platform}, {3690, K::input}, {3700, K::tick}, {3710, K::dashboard}},
         {"3690-open 10s", "sync check", "3690-3710 20s"}},
        {"no sync check while the dashboard is shown",
         {{100, K::platform}, {200, K::dashboard}, {4000, K::tick}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole list is compared, so a save too many or in another order fails as well as a
        // missing one.
        EXPECT_EQ(saves_of(c.events), c.saved);
    }
}

// Here the caller is told when to tick next, and each step moves one of the three times. The sync
// check is due at 100 + 3600 = 3700 and stays behind the others once a session runs.
TEST(PlatformPageRecorder, NextDeadlineIsTheEarliestOfIdleEndSaveAndSyncCheck) {
    PlatformPageRecorder recorder(kTimes, [](const TimeSession&) {}, [] {});
    EXPECT_EQ(recorder.next_deadline(), std::nullopt);  // the dashboard: nothing to wait for
    recorder.page_shown(true, 100);
    EXPECT_EQ(recorder.next_deadline(), 3700u);  // the sync check
    recorder.input(200);
    EXPECT_EQ(recorder.next_deadline(), 500u);  // idle end and the first save coincide
    // Input moves the idle end to 350 + 300 = 650 but leaves the save at 500, which counts from
    // the session's start at 200.
    recorder.input(350);
    EXPECT_EQ(recorder.next_deadline(), 500u);  // the save
    // The save is done at 500 and the next one is due at 800, so the idle end at 650 comes first.
    recorder.tick(500);
    EXPECT_EQ(recorder.next_deadline(), 650u);  // idle end
    // Audio that plays counts as activity, so the idle end drops out and the save at 800 is left.
    recorder.audio_changed(true, 600);
    EXPECT_EQ(recorder.next_deadline(), 800u);  // playing: only the next save
    // Closing ends the session and the sync checks alike, so there is nothing left to wake for.
    recorder.closing(700);
    EXPECT_EQ(recorder.next_deadline(), std::nullopt);
}

}  // namespace
}  // namespace sorvik
