// time_data.json in the application-data folder, the commands that read, write and remove it, and
// what the store must remember to keep every second of learning time exactly once: the uploads the
// server accepted during this run. The upload itself, and the record of one whose answer never
// came, are Uploads' (uploads.hpp).
// Thread-safe: one lock (mutex_) orders every access to time_data.json and learning_history.json,
// and the memory of accepted uploads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data_dir.hpp"
#include "result.hpp"
#include "time/learning_history.hpp"
#include "time/time_records.hpp"
#include "time/upload_ledger.hpp"

namespace sorvik {

class TimeStore {
  public:
    using Folder = std::function<Result<std::filesystem::path>()>;

    explicit TimeStore(Folder folder = app_data_dir) : folder_(std::move(folder)) {}

    // The folder of the store's files; the record of an upload in flight is kept there too.
    Result<std::filesystem::path> folder() const { return folder_(); }

    // save_local_time_data: creates the folder and replaces the file atomically with the page's
    // record, less what the server already has, plus what only the store holds (record_merge.hpp).
    Result<void> save(const LocalTimeData& data);
    // Nothing when there is no store file.
    Result<std::optional<LocalTimeData>> load();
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

    // The accepted days and the seconds still waiting: the store's, and those of `in_flight` (the
    // sessions of an upload whose answer has not come) that the store does not hold.
    Result<LearningHistoryView> learning_history(const std::vector<TimeSession>& in_flight);
    // The learner's "Clear history"; the store and an unanswered upload stay.
    Result<void> clear_learning_history();

  private:
    Result<std::filesystem::path> file(std::string_view name) const;

    const Folder folder_;
    std::mutex mutex_;
    UploadLedger ledger_;  // guarded by mutex_
};

}  // namespace sorvik
