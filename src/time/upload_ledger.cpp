#include "time/upload_ledger.hpp"

#include <algorithm>
#include <limits>

namespace sorvik {

void UploadLedger::add(const std::vector<TimeSession>& accepted) {
    for (const TimeSession& session : accepted) {
        // A zero-length entry holds no second; remembering it would make every later entry of
        // that start "continue" from where it already is.
        if (session.duration == 0) continue;
        auto [it, inserted] = uploaded_.try_emplace(session.start_time, session.duration);
        if (!inserted) {
            // The same upload accepted twice (a retried request the server had already taken).
            it->second = std::max(it->second, session.duration);
            continue;
        }
        order_.push_back(session.start_time);
        if (order_.size() > kMaxStarts) {
            uploaded_.erase(order_.front());
            order_.pop_front();
        }
    }
}

std::uint64_t UploadLedger::trim(std::vector<TimeSession>& sessions) const {
    if (uploaded_.empty()) return 0;
    std::uint64_t removed = 0;
    std::vector<TimeSession> kept;
    kept.reserve(sessions.size());
    for (TimeSession entry : sessions) {
        bool gone = false;
        // Each step moves the start forward, so a chain of uploads of one running session ends.
        for (std::size_t step = 0; step <= uploaded_.size(); ++step) {
            const auto found = uploaded_.find(entry.start_time);
            if (found == uploaded_.end()) break;
            const std::uint64_t sent = found->second;
            if (entry.duration <= sent) {
                removed += entry.duration;
                gone = true;
                break;
            }
            if (entry.start_time > std::numeric_limits<std::uint64_t>::max() - sent) break;
            entry.start_time += sent;
            entry.duration -= sent;
            removed += sent;
        }
        if (!gone) kept.push_back(entry);
    }
    sessions = std::move(kept);
    return removed;
}

}  // namespace sorvik
