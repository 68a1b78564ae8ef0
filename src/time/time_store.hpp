// time_data.json in the application-data folder, the commands that read, write and remove it, and
// what the store must remember to keep every second of learning time exactly once: the uploads the
// server accepted during this run, and an upload whose answer never came (time_upload.json).
// Thread-safe: one lock orders every access to the files.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "data_dir.hpp"
#include "result.hpp"
#include "time/learning_history.hpp"
#include "time/time_records.hpp"
#include "time/upload_lane.hpp"
#include "time/upload_ledger.hpp"

namespace sorvik {

// An upload sent without knowing whether the server took it: it is sent again, byte for byte and
// under the same key, before any newer time, so a server that did take it can tell.
struct PendingUpload {
    std::string idempotency_key;
    std::string body;

    bool operator==(const PendingUpload&) const = default;
};

class TimeStore {
  public:
    using Folder = std::function<Result<std::filesystem::path>()>;

    explicit TimeStore(Folder folder = app_data_dir) : folder_(std::move(folder)) {}

    // save_local_time_data: creates the folder and replaces the file atomically with the page's
    // record, less what the server already has, plus what only the store holds (record_merge.hpp).
    Result<void> save(const LocalTimeData& data);
    // Nothing when there is no store file.
    Result<std::optional<LocalTimeData>> load();
    // load_local_time_data: a record read while an upload is in flight is out of date once the
    // server answers, so this waits for the answer (at most `wait`) and reads what it left.
    Result<std::optional<LocalTimeData>> load_settled(std::chrono::milliseconds wait);
    // The file half of clear_local_storage: removes the store.
    Result<void> remove();

    // The program's own recorder: `whole` is a session from its start; what of it the server
    // does not have yet goes into the record, which is made (for `device_id`, last synced `now`)
    // when there is none.
    Result<void> record_session(const TimeSession& whole, const std::string& device_id,
                                std::uint64_t now);

    // What of `record` the server does not have yet.
    LocalTimeData not_yet_uploaded(const LocalTimeData& record);
    // The server accepted `sent`: it is remembered, and taken out of the store, whose last sync
    // becomes `now`. Without a readable store, the cleared record is written. Its seconds go into
    // the learning history; a history that cannot be written is reported on standard output and
    // changes nothing else.
    Result<void> accept_upload(const LocalTimeData& sent, std::uint64_t now);

    // get_learning_history: the accepted days and the seconds still waiting.
    Result<LearningHistoryView> learning_history();
    // The learner's "Clear history"; the store and an unanswered upload stay.
    Result<void> clear_learning_history();

    // The unanswered upload, if any. One that cannot be read is removed and reported.
    Result<std::optional<PendingUpload>> pending_upload();
    Result<void> keep_pending_upload(const PendingUpload& upload);
    Result<void> forget_pending_upload();

    UploadLane& uploads() { return lane_; }

  private:
    Result<std::filesystem::path> file(std::string_view name) const;

    Folder folder_;
    UploadLane lane_;
    std::mutex mutex_;
    UploadLedger ledger_;  // guarded by mutex_
};

}  // namespace sorvik
