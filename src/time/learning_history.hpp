// learning_history.json in the application-data folder: the seconds the platform accepted, per
// local day of each session's start, so that the learner can see what counted. It is written only
// after an accepted upload, holds the newest kMaxDays days, and is never sent anywhere. It holds
// no unsent time: a damaged file is set aside and a new one begun, and nothing about it ever
// stops the store or a sync.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data_dir.hpp"
#include "result.hpp"
#include "time/time_records.hpp"

namespace sorvik {

struct LearningDay {
    std::string date;  // "YYYY-MM-DD", local
    std::uint64_t seconds = 0;

    bool operator==(const LearningDay&) const = default;
};

// What get_learning_history answers: the accepted days, oldest first, and the seconds recorded but
// not yet accepted (the store, and an unanswered upload where the store no longer holds it).
struct LearningHistoryView {
    std::vector<LearningDay> days;
    std::uint64_t pending_seconds = 0;
};

// {"days":[{"date":"YYYY-MM-DD","seconds":N},...],"pending_seconds":N}
std::string to_json(const LearningHistoryView& view);

inline constexpr std::size_t kMaxHistoryDays = 90;

// The strict reader: {"days": [{"date": "YYYY-MM-DD", "seconds": N}, ...]} and nothing else;
// real calendar dates in increasing order, at most kMaxHistoryDays of them, each with 1 to 2^53-1
// seconds; only whitespace around. The error says what is wrong.
Result<std::vector<LearningDay>> parse_learning_history(std::string_view text);

// The file's text: two-space pretty JSON, as the store's.
std::string learning_history_json(const std::vector<LearningDay>& days);

// `days` with the seconds of `accepted` added to the local day of each session's start (`date_of`
// gives it; a session it cannot date is left out), keeping the newest kMaxHistoryDays days.
std::vector<LearningDay> with_accepted(std::vector<LearningDay> days,
                                       const std::vector<TimeSession>& accepted,
                                       std::string (*date_of)(std::uint64_t));

// The file in `folder`. Not thread-safe: its owner (TimeStore) serialises every call.
class LearningHistory {
  public:
    explicit LearningHistory(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // The days, oldest first; none when there is no file. A damaged file is set aside as
    // "learning_history.json.damaged" (replacing an older one) and counts as none.
    Result<std::vector<LearningDay>> days() const;
    // Adds what the platform accepted, written atomically.
    Result<void> add(const std::vector<TimeSession>& accepted) const;
    // The learner's "Clear history": the file goes.
    Result<void> clear() const;

  private:
    std::filesystem::path folder_;
};

}  // namespace sorvik
