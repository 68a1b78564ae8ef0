// Whether a page whose process has ended may be loaded again by itself. A page that takes its
// process down each time it loads would otherwise be reloaded without end: past a few ends in a
// short time the learner is asked instead.
//
// Not thread-safe: the owner calls it from one thread (the main thread).
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace sorvik {

class ReloadGuard {
  public:
    using Clock = std::chrono::steady_clock;

    // The `most`-th end within `within` (counting this one) is one too many.
    ReloadGuard(std::size_t most, Clock::duration within);

    // The page's process ended at `now`: true when the page may be loaded again at once, false
    // when this end completes `most` within `within`. Times come in order.
    bool reload_after_end(Clock::time_point now);

  private:
    std::size_t most_;
    Clock::duration within_;
    // The latest ends, oldest first; never more than `most_`.
    std::deque<Clock::time_point> ends_;
};

}  // namespace sorvik
