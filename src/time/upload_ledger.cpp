#include "time/upload_ledger.hpp"

#include <algorithm>

#include "time/saturating.hpp"

namespace sorvik {

void UploadLedger::add(const std::vector<TimeSession>& accepted) {
    for (const TimeSession& session : accepted) {
        for (const TimeSession& piece : parts_of(session)) remember_upload(piece);
    }
}

void UploadLedger::remember_upload(const TimeSession& piece) {
    // A zero-length entry holds no second; remembering it would make every later entry of that
    // start "continue" from where it already is.
    if (piece.duration == 0) return;
    auto [it, inserted] = uploaded_.try_emplace(piece.start_time, piece.duration);
    if (!inserted) {
        // The same upload accepted twice (a retried request the server had already taken).
        it->second = std::max(it->second, piece.duration);
        return;
    }
    order_.push_back(piece.start_time);
    if (order_.size() > kMaxStarts) {
        uploaded_.erase(order_.front());
        order_.pop_front();
    }
}

TimeSession UploadLedger::combine(const TimeSession& older, const TimeSession& next) {
    const TimeSession whole{older.start_time,
                            std::max(older.end_time.value_or(0), next.end_time.value_or(0)),
                            saturating_add(older.duration, next.duration)};
    const Key key{whole.start_time, *whole.end_time, whole.duration};
    if (combined_.try_emplace(key, older, next).second) {
        combined_order_.push_back(key);
        if (combined_order_.size() > kMaxStarts) {
            combined_.erase(combined_order_.front());
            combined_order_.pop_front();
        }
    }
    return whole;
}

std::vector<TimeSession> UploadLedger::parts_of(const TimeSession& entry) const {
    std::vector<TimeSession> parts;
    // Depth first, newer half below the older one on the stack. Each step takes a remembered
    // combination apart or yields a part, so it ends within twice their number.
    std::vector<TimeSession> pending{entry};
    while (!pending.empty()) {
        const TimeSession next = pending.back();
        pending.pop_back();
        const auto found = next.end_time
                               ? combined_.find(Key{next.start_time, *next.end_time, next.duration})
                               : combined_.end();
        if (found == combined_.end()) {
            parts.push_back(next);
            continue;
        }
        pending.push_back(found->second.second);
        pending.push_back(found->second.first);
    }
    return parts;
}

std::uint64_t UploadLedger::trim(std::vector<TimeSession>& sessions) {
    if (uploaded_.empty()) return 0;
    std::uint64_t removed = 0;
    std::vector<TimeSession> kept;
    kept.reserve(sessions.size());
    for (const TimeSession& entry : sessions) {
        const std::vector<TimeSession> parts = parts_of(entry);
        if (parts.size() == 1) {
            removed = saturating_add(removed, trim_piece(kept, entry));
            continue;
        }
        std::vector<TimeSession> left;
        std::uint64_t taken = 0;
        for (const TimeSession& part : parts) taken = saturating_add(taken, trim_piece(left, part));
        if (taken == 0) {
            kept.push_back(entry);
            continue;
        }
        removed = saturating_add(removed, taken);
        if (left.empty()) continue;
        TimeSession rest = left.front();
        for (std::size_t i = 1; i < left.size(); ++i) rest = combine(rest, left[i]);
        kept.push_back(rest);
    }
    sessions = std::move(kept);
    return removed;
}

std::uint64_t UploadLedger::trim_piece(std::vector<TimeSession>& kept, TimeSession entry) const {
    std::uint64_t sent = 0;
    if (entry.end_time && *entry.end_time > entry.start_time) {
        // Every piece that starts within the span, and past them what is left.
        std::uint64_t after = entry.start_time;
        for (auto it = uploaded_.lower_bound(entry.start_time);
             it != uploaded_.end() && it->first < *entry.end_time; ++it) {
            sent = saturating_add(sent, it->second);
            after = std::max(after, saturating_add(it->first, it->second));
        }
        if (sent == 0) {
            kept.push_back(entry);
            return 0;
        }
        if (entry.duration <= sent) return entry.duration;
        entry.duration -= sent;
        entry.start_time = after;
        entry.end_time = std::max(*entry.end_time, after);
        kept.push_back(entry);
        return sent;
    }
    // Still running: the chain of its uploaded parts. Each step moves the start forward, so the
    // chain ends.
    std::uint64_t removed = 0;
    for (std::size_t step = 0; step <= uploaded_.size(); ++step) {
        const auto found = uploaded_.find(entry.start_time);
        if (found == uploaded_.end()) break;
        sent = found->second;
        if (entry.duration <= sent) return removed + entry.duration;
        if (entry.start_time > kSaturatedSeconds - sent) break;
        entry.start_time += sent;
        entry.duration -= sent;
        removed += sent;
    }
    kept.push_back(entry);
    return removed;
}

}  // namespace sorvik
