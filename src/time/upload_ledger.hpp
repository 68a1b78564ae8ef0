// What the server has accepted during this run, remembered by session start. A record that still
// carries those seconds (a save that left the page before the upload was accepted, a page that
// loaded the store while the upload was under way) has them taken out again, so no second reaches
// the server twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "time/time_records.hpp"

namespace sorvik {

class UploadLedger {
  public:
    // Far more uploads than a run makes (one an hour at most, unless the learner presses "Sync"
    // again and again); the oldest are forgotten first.
    static constexpr std::size_t kMaxStarts = 20'000;

    void add(const std::vector<TimeSession>& accepted);

    // Takes what was uploaded out of `sessions`: an entry whose seconds were all uploaded goes; an
    // entry that grew after part of it was uploaded (a running session) continues from the end of
    // that part, as the recorders themselves do. Returns the seconds taken out.
    std::uint64_t trim(std::vector<TimeSession>& sessions) const;

  private:
    std::unordered_map<std::uint64_t, std::uint64_t> uploaded_;  // start_time -> seconds
    std::deque<std::uint64_t> order_;                            // starts, oldest first
};

}  // namespace sorvik
