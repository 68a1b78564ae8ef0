// What the server has accepted during this run, remembered by session start. A record that still
// carries those seconds (a save that left the page before the upload was accepted, a page that
// loaded the store while the upload was under way) has them taken out again, so no second reaches
// the server twice.
//
// It also remembers which sessions the store combined to keep a record within its cap
// (record_merge.hpp), and of what: a page may still hold the parts while the store uploads the
// whole, or the other way round, and either must count as the same seconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <tuple>
#include <vector>

#include "time/time_records.hpp"

namespace sorvik {

class UploadLedger {
  public:
    // Far more uploads than a run makes (one an hour at most, unless the learner presses "Sync"
    // again and again); the oldest are forgotten first. The same for combinations.
    static constexpr std::size_t kMaxStarts = 20'000;

    // The server has `accepted`; of a combination it has every part.
    void add(const std::vector<TimeSession>& accepted);

    // `older` and `next` (both ended, `older` first) as one session, from the first one's start to
    // the second one's end with the sum of their seconds; remembered as made of the two.
    TimeSession combine(const TimeSession& older, const TimeSession& next);

    // Takes what was uploaded out of `sessions`: an entry whose seconds were all uploaded goes; an
    // entry that grew after part of it was uploaded (a running session) continues from the end of
    // that part, as the recorders themselves do. A combination is trimmed part by part, and what
    // is left of it stays combined. An ended entry not known as one (combined before a restart)
    // loses every uploaded piece that starts within its span; what is left starts after the last
    // of them, so that trimming it again takes nothing more. Returns the seconds taken out.
    std::uint64_t trim(std::vector<TimeSession>& sessions);

  private:
    using Key = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;  // start, end, seconds

    // The sessions `entry` was combined from, oldest first; just `entry` when it is none.
    std::vector<TimeSession> parts_of(const TimeSession& entry) const;
    void remember_upload(const TimeSession& piece);
    std::uint64_t trim_piece(std::vector<TimeSession>& kept, TimeSession entry) const;

    // Each entry's uploaded part: start_time -> seconds, in start order for the spans above.
    std::map<std::uint64_t, std::uint64_t> uploaded_;
    std::deque<std::uint64_t> order_;  // starts, oldest first
    // Each combination's two halves.
    std::map<Key, std::pair<TimeSession, TimeSession>> combined_;
    std::deque<Key> combined_order_;
};

}  // namespace sorvik
