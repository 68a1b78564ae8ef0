// How a write of the learning-time record meets what the store already holds. Whatever order
// saves, uploads and page loads come in, a second of learning time is either in the store or on
// the server, never both and never neither:
// - what the server accepted is taken out of every record that still carries it (UploadLedger);
// - a save never takes out what it did not know about: sessions only the store holds stay (time
//   recorded on platform pages, or a save that overtook this one), and of two entries with the same
//   start the longer one stays (an older save cannot shorten a session), and an entry that lies
//   within another's span is one of the sessions the cap combined into that one;
// - a record holds at most kMaxSessions sessions: past that the oldest are combined, never
//   dropped, so that their seconds stay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sorvik/build_config.hpp"
#include "time/time_records.hpp"
#include "time/upload_ledger.hpp"

namespace sorvik {

inline constexpr std::size_t kMaxSessions = config::kMaxSessions;

// The sum of the durations, saturating.
std::uint64_t total_duration(const std::vector<TimeSession>& sessions);

// While `sessions` (in start order) holds more than kMaxSessions, the two oldest ended sessions
// next to each other become one: from the first one's start to the second one's end, with the sum
// of their durations, remembered in `ledger` as made of the two. Running sessions are never
// combined. Only the store combines: a page past the cap saves and loads the record again, so that
// every combination is known to the one ledger that tells uploaded seconds apart.
void keep_within_cap(std::vector<TimeSession>& sessions, UploadLedger& ledger);

// What a page's save turns into. Without uploads and without sessions of its own in the store,
// that is exactly the page's record.
LocalTimeData merge_save(LocalTimeData saved, const std::optional<LocalTimeData>& stored,
                         UploadLedger& ledger);

// The part of `record` the server does not have yet: what a sync sends.
LocalTimeData not_yet_uploaded(LocalTimeData record, UploadLedger& ledger);

// Puts one entry of the program's own recorder into `record`: it replaces the entry of the same
// start unless that one is longer, else goes in by start. False when nothing changed.
bool put_session(LocalTimeData& record, const TimeSession& session, UploadLedger& ledger);

// After the server accepted `sent` (already in `ledger`): what stays of the store's record.
LocalTimeData after_upload(LocalTimeData stored, const LocalTimeData& sent,
                           UploadLedger& ledger, std::uint64_t now);

}  // namespace sorvik
