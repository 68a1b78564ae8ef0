// The two versions of the store and of the unanswered upload that the crash-consistency test's
// child alternates between. They share their sessions and last sync, so a save of one over the
// other is exactly that one (merge_save keeps sessions only the store holds, and the later sync);
// they differ in length, so a file cut short or mixed is neither.
#pragma once

#include <string>

#include "time/time_records.hpp"
#include "time/uploads.hpp"

namespace sorvik::test {

inline LocalTimeData crash_record(bool second) {
    LocalTimeData record;
    record.device_id = std::string(second ? 6000 : 4000, second ? 'b' : 'a');
    for (std::uint64_t i = 0; i < 100; ++i)
        record.sessions.push_back({1'000'000 + i * 100, 1'000'000 + i * 100 + 60, 60});
    record.last_sync = 999'000;
    record.total_unsync_time = second ? 7000 : 6000;
    return record;
}

// One accepted second, added to the learning history on every round.
inline const TimeSession kHistorySecond{1'000'000, 1'000'001, 1};

inline PendingUpload crash_upload(bool second) {
    return {second ? "key-second" : "key-first", std::string(second ? 5000 : 3000, 'x')};
}

}  // namespace sorvik::test
