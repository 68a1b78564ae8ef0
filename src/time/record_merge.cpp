#include "time/record_merge.hpp"

#include <algorithm>

#include "time/saturating.hpp"

namespace sorvik {
namespace {

std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

// The total follows the sessions by the seconds they gained or lost. A page may keep a total that
// is not the sum of its sessions; whatever it holds beyond them stays.
void shift_total(LocalTimeData& record, std::uint64_t sessions_before) {
    const std::uint64_t after = total_duration(record.sessions);
    record.total_unsync_time =
        after >= sessions_before
            ? saturating_add(record.total_unsync_time, after - sessions_before)
            : saturating_sub(record.total_unsync_time, sessions_before - after);
}

// Entries never overlap. One that lies within an ended entry's span is one of the sessions the
// cap combined into that entry, held by a page that loaded the record before the combining: its
// seconds are in the combined entry already.
void drop_combined_parts(std::vector<TimeSession>& sessions) {
    const auto within = [](const TimeSession& part, const TimeSession& whole) {
        return whole.end_time && part.end_time && part.start_time > whole.start_time &&
               *part.end_time <= *whole.end_time;
    };
    std::erase_if(sessions, [&](const TimeSession& part) {
        return std::any_of(sessions.begin(), sessions.end(),
                           [&](const TimeSession& whole) { return within(part, whole); });
    });
}

// Before the first entry that starts later, so the list stays in the order it was recorded in.
void insert_by_start(std::vector<TimeSession>& sessions, const TimeSession& session) {
    const auto later = std::find_if(sessions.begin(), sessions.end(), [&](const TimeSession& s) {
        return s.start_time > session.start_time;
    });
    sessions.insert(later, session);
}

// A running session the page still holds from its start, once trimmed, can land on the start of
// the piece the store already continues it with: the same seconds, so the longer entry stays.
void drop_same_starts(std::vector<TimeSession>& sessions) {
    std::vector<TimeSession> kept;
    kept.reserve(sessions.size());
    for (const TimeSession& session : sessions) {
        auto same = std::find_if(kept.begin(), kept.end(), [&](const TimeSession& s) {
            return s.start_time == session.start_time;
        });
        if (same == kept.end()) {
            kept.push_back(session);
        } else if (session.duration > same->duration) {
            *same = session;
        }
    }
    sessions = std::move(kept);
}

// What the server has leaves the list.
void trim_uploaded(std::vector<TimeSession>& sessions, UploadLedger& ledger) {
    if (ledger.trim(sessions) != 0) drop_same_starts(sessions);
}

}  // namespace

std::uint64_t total_duration(const std::vector<TimeSession>& sessions) {
    std::uint64_t sum = 0;
    for (const TimeSession& session : sessions) sum = saturating_add(sum, session.duration);
    return sum;
}

void keep_within_cap(std::vector<TimeSession>& sessions, UploadLedger& ledger) {
    while (sessions.size() > kMaxSessions) {
        const auto first = std::adjacent_find(
            sessions.begin(), sessions.end(), [](const TimeSession& older, const TimeSession& next) {
                return older.end_time.has_value() && next.end_time.has_value();
            });
        if (first == sessions.end()) return;  // nothing ended to combine: every second stays
        *first = ledger.combine(*first, *std::next(first));
        sessions.erase(std::next(first));
    }
}

LocalTimeData merge_save(LocalTimeData saved, const std::optional<LocalTimeData>& stored,
                         UploadLedger& ledger) {
    const std::uint64_t before = total_duration(saved.sessions);
    const std::vector<TimeSession> as_given = saved.sessions;
    trim_uploaded(saved.sessions, ledger);
    if (stored) {
        for (const TimeSession& kept : stored->sessions) {
            const auto same = std::find_if(
                saved.sessions.begin(), saved.sessions.end(),
                [&](const TimeSession& s) { return s.start_time == kept.start_time; });
            if (same == saved.sessions.end()) {
                insert_by_start(saved.sessions, kept);
            } else if (kept.duration > same->duration) {
                *same = kept;
            }
        }
        // An upload accepted while this record was on its way moved the store's last sync on.
        saved.last_sync = std::max(saved.last_sync, stored->last_sync);
        drop_combined_parts(saved.sessions);
    }
    keep_within_cap(saved.sessions, ledger);
    if (saved.sessions != as_given) shift_total(saved, before);
    return saved;
}

LocalTimeData not_yet_uploaded(LocalTimeData record, UploadLedger& ledger) {
    const std::uint64_t before = total_duration(record.sessions);
    const std::vector<TimeSession> as_given = record.sessions;
    trim_uploaded(record.sessions, ledger);
    if (record.sessions != as_given) shift_total(record, before);
    return record;
}

bool put_session(LocalTimeData& record, const TimeSession& session, UploadLedger& ledger) {
    const std::uint64_t before = total_duration(record.sessions);
    const auto same =
        std::find_if(record.sessions.begin(), record.sessions.end(),
                     [&](const TimeSession& s) { return s.start_time == session.start_time; });
    if (same != record.sessions.end()) {
        if (*same == session || same->duration > session.duration) return false;
        *same = session;
    } else {
        if (session.duration == 0) return false;
        insert_by_start(record.sessions, session);
        keep_within_cap(record.sessions, ledger);
    }
    shift_total(record, before);
    return true;
}

LocalTimeData after_upload(LocalTimeData stored, const LocalTimeData& sent,
                           UploadLedger& ledger, std::uint64_t now) {
    // A page may keep a total beyond its sessions' seconds; what was sent of that counts as synced.
    const std::uint64_t stored_extra =
        saturating_sub(stored.total_unsync_time, total_duration(stored.sessions));
    const std::uint64_t sent_extra =
        saturating_sub(sent.total_unsync_time, total_duration(sent.sessions));
    trim_uploaded(stored.sessions, ledger);
    // An entry of no seconds that went up with the rest has nothing left to send either.
    std::erase_if(stored.sessions, [&sent](const TimeSession& entry) {
        return entry.duration == 0 &&
               std::any_of(sent.sessions.begin(), sent.sessions.end(), [&](const TimeSession& s) {
                   return s.start_time == entry.start_time && s.duration == 0;
               });
    });
    stored.total_unsync_time = saturating_add(total_duration(stored.sessions),
                                              saturating_sub(stored_extra, sent_extra));
    stored.last_sync = now;
    return stored;
}

}  // namespace sorvik
