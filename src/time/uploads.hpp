// The upload of learning time to "{base_url}/tauri/bulk-time-update", exactly once: the
// sync_time_data command, the program's own recorder's syncs, and what waits for them. Three
// mechanisms, all in this object:
// - Turns. One upload at a time: two uploads of the same record in flight together could both be
//   accepted, and a record loaded while an upload is in flight is out of date as soon as the
//   server answers; so uploads take turns, and a load can wait for the turn in progress.
// - A write-ahead record (time_upload.json in the store's folder). Each upload is written down
//   before it is sent, so that one whose answer never came (the request limit, a lost connection,
//   a crash, the end of the run) is sent again byte for byte, even after a restart, before any
//   newer time. A final refusal forgets it; an accepted one goes once the store has let go of
//   what it carried.
// - An idempotency key. Each upload carries a random UUID in its Idempotency-Key header, kept in
//   the record, so that a server that did take an upload knows it when it comes again.
// A 2xx is success as soon as its status arrives. The store (TimeStore) keeps the time itself:
// it says what of a record the server does not have yet (not_yet_uploaded) and lets go of what
// the server accepted (accept_upload).
//
// Every public member is thread-safe. The locks:
// - lane_mutex_ guards the turn (busy_, closed_). time_upload.json is written and removed only by
//   the holder of the turn, so an upload's record stays as it was while its request is out.
// - record_mutex_ guards every access to time_upload.json in the process, reads included. It is
//   held across the store's accept_upload and the record's removal, so that the learning history
//   sees the record and the store at one moment; it is never held while a request is out.
// - Order: record_mutex_ before the store's own lock. lane_mutex_ is held only inside the turn's
//   own steps, never together with another lock.
//
// At the end of the run the lane closes: nobody waits for a turn any more and no new upload
// begins, while the turn in progress (a request already sent, bounded by the request limit) may
// end, so that the store and the record hold its outcome.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "device/device_info.hpp"
#include "net/http_client.hpp"
#include "result.hpp"
#include "time/learning_history.hpp"
#include "time/time_records.hpp"
#include "time/time_store.hpp"

namespace sorvik {

// Where and as whom uploads go.
struct UploadTarget {
    std::string base_url;
    DeviceInfo device;
    net::HttpLimits limits;
};

// One upload as it is sent, and as the write-ahead record keeps it until its answer.
struct PendingUpload {
    std::string idempotency_key;
    std::string body;

    bool operator==(const PendingUpload&) const = default;
};

// The body of an upload: compact JSON, keys in ascending order at every level (the order the
// server's own body uses), "end_time" always written, `device_id` in place of the record's own.
// Fails with the JSON writer's text when the device id is not valid UTF-8.
Result<std::string> upload_body(const std::string& device_id, const LocalTimeData& data);

// The one reader of a body: what an upload carried, read back from the text upload_body wrote.
// Strict: an object with "device_id" (a string), "last_sync", "total_time" and "sessions" (an
// array of objects with "start_time", "duration" and "end_time", null or a number), every number
// an exact unsigned 64-bit integer; other members are passed over. The error says what is wrong.
Result<LocalTimeData> read_upload_body(std::string_view body);

// The text of time_upload.json: {"body":...,"idempotency_key":...}. Fails as upload_body does.
Result<std::string> upload_record_json(const PendingUpload& upload);

// Its reader: both members strings, neither empty. The error is the JSON reader's own text.
Result<PendingUpload> read_upload_record(std::string_view text);

class Uploads {
  public:
    // Over the store in the application-data folder.
    Uploads();
    // Over `store` (not null), whose folder holds the record too.
    explicit Uploads(std::shared_ptr<TimeStore> store);
    Uploads(const Uploads&) = delete;
    Uploads& operator=(const Uploads&) = delete;

    // The store the uploads take their time from; the program's own recorder writes into it.
    TimeStore& store() const { return *store_; }

    // sync_time_data: uploads, as `target`'s device, what of `time_data` the server does not have
    // yet, after an earlier upload left without an answer. True when the server accepted it (or
    // there was nothing to send) and the store no longer holds it; false when the upload failed,
    // with the reason on standard output. An error when the store cannot be settled after an
    // accepted upload (the record stays, so the next upload settles it).
    Result<bool> sync(const UploadTarget& target, const LocalTimeData& time_data);

    // load_local_time_data: a record read while an upload is in flight is out of date once the
    // server answers, so this waits for the answer (at most `wait`) and reads what it left.
    Result<std::optional<LocalTimeData>> load_settled(std::chrono::milliseconds wait);

    // get_learning_history: the accepted days and the seconds still waiting, those of the store and
    // those of an unanswered upload that the store no longer holds (after "Clear Local Storage"
    // only the upload has them, and they are still on their way).
    Result<LearningHistoryView> learning_history();

    // The end of the run: every wait for a turn ends now, and no new upload begins.
    void close();
    // After close(): waits for the turn in progress to end, at most `wait`; false when it has not.
    bool drain(std::chrono::milliseconds wait);

    // The write-ahead record from outside an upload. pending_upload reads it as it is: nothing when
    // there is none; one that cannot be read is an error and stays (only an upload removes it).
    // keep_pending_upload writes `upload` down in a turn of its own, and fails at once while an
    // upload holds the turn or after close().
    Result<std::optional<PendingUpload>> pending_upload();
    Result<void> keep_pending_upload(const PendingUpload& upload);

  private:
    class Turn;    // one upload's hold on the lane
    class Upload;  // the steps of one upload, in its turn

    std::optional<Turn> take_turn(std::chrono::milliseconds wait);
    void release_turn();
    bool closed();

    const std::shared_ptr<TimeStore> store_;

    std::mutex lane_mutex_;
    std::condition_variable lane_free_;
    bool busy_ = false;    // guarded by lane_mutex_: an upload holds the turn
    bool closed_ = false;  // guarded by lane_mutex_

    std::mutex record_mutex_;  // time_upload.json
};

}  // namespace sorvik
