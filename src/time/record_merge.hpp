// How a write of the learning-time record meets what the store already holds. Whatever order
// saves, uploads and page loads come in, a second of learning time is either in the store or on
// the server, never both and never neither:
// - what the server accepted is taken out of every record that still carries it (UploadLedger);
// - a save never takes out what it did not know about: sessions only the store holds stay (time
//   recorded on platform pages, or a save that overtook this one), and of two entries with the same
//   start the longer one stays (an older save cannot shorten a session);
// - only the newest kMaxSessions sessions are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "time/time_records.hpp"
#include "time/upload_ledger.hpp"

namespace sorvik {

inline constexpr std::size_t kMaxSessions = 100;

// The sum of the durations, saturating.
std::uint64_t total_duration(const std::vector<TimeSession>& sessions);

// What a page's save turns into. Without uploads and without sessions of its own in the store,
// that is exactly the page's record.
LocalTimeData merge_save(LocalTimeData saved, const std::optional<LocalTimeData>& stored,
                         const UploadLedger& ledger);

// The part of `record` the server does not have yet: what a sync sends.
LocalTimeData not_yet_uploaded(LocalTimeData record, const UploadLedger& ledger);

// Puts one entry of the program's own recorder into `record`: it replaces the entry of the same
// start unless that one is longer, else goes in by start. False when nothing changed.
bool put_session(LocalTimeData& record, const TimeSession& session);

// After the server accepted `sent` (already in `ledger`): what stays of the store's record.
LocalTimeData after_upload(LocalTimeData stored, const LocalTimeData& sent,
                           const UploadLedger& ledger, std::uint64_t now);

}  // namespace sorvik
