// time_data.json in the application-data folder, and the commands that read, write and remove it.
// One TimeStore per process orders every access to the file.
#pragma once

#include <mutex>
#include <optional>

#include "result.hpp"
#include "time/time_records.hpp"

namespace sorvik {

class TimeStore {
  public:
    // save_local_time_data: creates the folder, then replaces the file atomically.
    Result<void> save(const LocalTimeData& data);
    // load_local_time_data: nothing when there is no store file.
    Result<std::optional<LocalTimeData>> load();
    // The file half of clear_local_storage: removes the store if there is one.
    Result<void> remove();
    // After an accepted upload of `uploaded`: writes the cleared record (device id from
    // `uploaded`, no sessions, last_sync = `now`, total 0) unless a save replaced the store while
    // the upload was under way, in which case only the uploaded sessions are taken out of it.
    Result<void> clear_after_upload(const LocalTimeData& uploaded, std::uint64_t now);

  private:
    std::mutex mutex_;
};

}  // namespace sorvik
