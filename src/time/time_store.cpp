#include "time/time_store.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "log.hpp"
#include "platform/platform.hpp"
#include "text/unicode_text.hpp"
#include "time/record_merge.hpp"
#include "whole_file.hpp"

namespace sorvik {
namespace {

namespace fs = std::filesystem;

bool file_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec) && !ec;
}

// Nothing when there is no store: a store whose existence cannot even be queried counts as
// absent.
Result<std::optional<LocalTimeData>> read_store(const fs::path& path) {
    if (!file_exists(path)) return std::optional<LocalTimeData>();
    auto text = read_whole_file(path);
    if (!text) return make_error("Failed to read time data: " + text.cause().message());
    if (!is_well_formed_utf8(*text)) {
        return make_error("Failed to read time data: stream did not contain valid UTF-8");
    }
    auto parsed = parse_local_time_data(*text);
    if (!parsed) return make_error("Failed to parse time data: " + parsed.error());
    return std::optional<LocalTimeData>(std::move(parsed).value());
}

Result<void> write_store(const fs::path& path, const LocalTimeData& data) {
    auto text = to_store_json(data);
    if (!text) return make_error("Failed to serialize time data: " + text.error());
    auto written = platform::write_file_atomically(path, *text);
    if (!written) return make_error("Failed to write time data: " + written.error());
    return {};
}

}  // namespace

Result<fs::path> TimeStore::file(std::string_view name) const {
    auto dir = folder_();
    if (!dir) return make_error(dir.error());
    return *dir / name;
}

Result<void> TimeStore::save(const LocalTimeData& data) {
    std::lock_guard lock(mutex_);
    auto dir = folder_();
    if (!dir) return make_error(dir.error());
    std::error_code ignored;
    // A folder that cannot be created makes the write below fail with the reason.
    fs::create_directories(*dir, ignored);
    const fs::path path = *dir / kTimeDataFile;
    // A store that cannot be read has nothing to keep: the page's record replaces it.
    auto stored = read_store(path);
    const std::optional<LocalTimeData> current =
        stored ? std::move(stored).value() : std::optional<LocalTimeData>();
    return write_store(path, merge_save(data, current, ledger_));
}

Result<std::optional<LocalTimeData>> TimeStore::load() {
    std::lock_guard lock(mutex_);
    auto path = file(kTimeDataFile);
    if (!path) return make_error(path.error());
    return read_store(*path);
}

Result<void> TimeStore::remove() {
    std::lock_guard lock(mutex_);
    auto path = file(kTimeDataFile);
    if (!path) return make_error(path.error());
    // An unanswered upload stays: the server may have it, and only sending it again under its key
    // tells, before a copy of the same seconds (a page's, loaded before the clearing) goes out as
    // new time. The ledger stays for the same reason.
    return remove_whole_file(*path, "time data");
}

Result<void> TimeStore::record_session(const TimeSession& whole, const std::string& device_id,
                                       std::uint64_t now) {
    std::lock_guard lock(mutex_);
    std::vector<TimeSession> piece{whole};
    ledger_.trim(piece);
    if (piece.empty()) return {};
    auto dir = folder_();
    if (!dir) return make_error(dir.error());
    std::error_code ignored;
    fs::create_directories(*dir, ignored);
    const fs::path path = *dir / kTimeDataFile;
    auto stored = read_store(path);
    // An unreadable store is the learner's to clear; writing over it would lose what it holds.
    if (!stored) return make_error(stored.error());
    LocalTimeData record =
        stored->has_value() ? std::move(**stored) : LocalTimeData{device_id, {}, now, 0};
    if (!put_session(record, piece.front(), ledger_) && stored->has_value()) return {};
    return write_store(path, record);
}

LocalTimeData TimeStore::not_yet_uploaded(const LocalTimeData& record) {
    std::lock_guard lock(mutex_);
    return sorvik::not_yet_uploaded(record, ledger_);
}

Result<void> TimeStore::accept_upload(const LocalTimeData& sent, std::uint64_t now) {
    std::lock_guard lock(mutex_);
    // Before the parts of a combination are taken apart by the ledger's memory of it.
    if (auto dir = folder_()) {
        if (auto added = LearningHistory(*dir).add(sent.sessions); !added) log_line(added.error());
    }
    ledger_.add(sent.sessions);
    auto path = file(kTimeDataFile);
    if (!path) return make_error(path.error());
    const auto stored = read_store(*path);
    LocalTimeData next;
    if (stored && stored->has_value()) {
        next = after_upload(**stored, sent, ledger_, now);
    } else {
        // Nothing, or nothing readable: the cleared record.
        next.device_id = sent.device_id;
        next.last_sync = now;
    }
    return write_store(*path, next);
}

Result<LearningHistoryView> TimeStore::learning_history(
    const std::vector<TimeSession>& in_flight) {
    std::lock_guard lock(mutex_);
    auto dir = folder_();
    if (!dir) return make_error(dir.error());
    auto days = LearningHistory(*dir).days();
    if (!days) return make_error(days.error());
    LearningHistoryView view{std::move(days).value(), 0};

    // A store that cannot be read holds nothing that can be sent either.
    const auto stored = read_store(*dir / kTimeDataFile);
    std::vector<TimeSession> held;
    if (stored && stored->has_value()) {
        view.pending_seconds = (*stored)->total_unsync_time;
        held = (*stored)->sessions;
    }
    // An upload in flight carries seconds the store normally holds too: the same start, or a start
    // within an entry the cap combined. After "Clear Local Storage" only the upload has them.
    const auto covered = [&held](const TimeSession& sent) {
        return std::any_of(held.begin(), held.end(), [&](const TimeSession& s) {
            return s.start_time == sent.start_time ||
                   (s.end_time && s.start_time < sent.start_time && sent.start_time < *s.end_time);
        });
    };
    for (const TimeSession& sent : in_flight) {
        if (!covered(sent)) view.pending_seconds += sent.duration;
    }
    return view;
}

Result<void> TimeStore::clear_learning_history() {
    std::lock_guard lock(mutex_);
    auto dir = folder_();
    if (!dir) return make_error(dir.error());
    return LearningHistory(*dir).clear();
}

}  // namespace sorvik
