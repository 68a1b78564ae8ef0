/*
 * Keeps the latest `most_` ends and refuses a reload when they all fall within `within_`.
 */
#include "app/reload_guard.hpp"

namespace sorvik {

ReloadGuard::ReloadGuard(std::size_t most, Clock::duration within)
    : most_(most == 0 ? 1 : most), within_(within) {}

bool ReloadGuard::reload_after_end(Clock::time_point now) {
    ends_.push_back(now);
    while (ends_.size() > most_) ends_.pop_front();
    // With 3 ends in 60 s: ends at 0, 20 and 50 s refuse the third; a next one at 90 s passes, 70
    // s after the oldest kept.
    return ends_.size() < most_ || now - ends_.front() >= within_;
}

}  // namespace sorvik
