#include "time/uploads.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "clock.hpp"
#include "data_dir.hpp"
#include "device/device_headers.hpp"
#include "log.hpp"
#include "platform/platform.hpp"
#include "text/unicode_text.hpp"
#include "whole_file.hpp"

namespace sorvik {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// ----- the request ------------------------------------------------------------------------------

// The line that announces an upload, also before a failure that keeps it from being sent.
std::string syncing(const LocalTimeData& data) {
    return "Syncing " + std::to_string(data.total_unsync_time) + " seconds of time data";
}

enum class Answer { accepted, refused, refused_for_now, unanswered };

// A server in trouble, or busy with the same key, may still hold (or come to hold) an earlier
// attempt of this upload, so the same bytes under the same key go again; any other refusal is
// final for these bytes.
bool worth_sending_again(long status) {
    return status >= 500 || status == 408 || status == 409 || status == 425 || status == 429;
}

struct Outcome {
    Answer answer;
    std::string failure;  // why, unless accepted
};

// Every way an upload can end is decided here. Only a status the server actually sent refuses
// the upload; without one the server may still have taken it.
Outcome post(const UploadTarget& target, const PendingUpload& upload) {
    net::HttpRequest request;
    request.url = target.base_url + "/tauri/bulk-time-update";
    request.headers = device_header_set(target.device);
    request.headers.emplace_back("Idempotency-Key", "\"" + upload.idempotency_key + "\"");
    request.body = upload.body;
    request.limits = target.limits;
    request.read_body_on_success = false;
    auto response = net::http_post(request);
    if (!response) return {Answer::unanswered, response.error()};
    if (response->status >= 200 && response->status <= 299) return {Answer::accepted, {}};
    // The body is printed as text; bytes that are not UTF-8 show as U+FFFD, as in the heartbeat's
    // lines.
    return {worth_sending_again(response->status) ? Answer::refused_for_now : Answer::refused,
            "Bulk update failed with status " + net::status_text(response->status) + ": " +
                to_well_formed_utf8(response->body)};
}

// ----- time_upload.json, the write-ahead record (callers hold record_mutex_) -------------------

// Nothing when there is none; the error says why it cannot be read.
Result<std::optional<PendingUpload>> read_record(const Result<fs::path>& folder) {
    if (!folder) return make_error(folder.error());
    const fs::path path = *folder / kPendingUploadFile;
    std::error_code ec;
    if (!fs::exists(path, ec) || ec) return std::optional<PendingUpload>();
    auto text = read_whole_file(path);
    auto parsed = text ? read_upload_record(*text)
                       : Result<PendingUpload>(make_error(text.cause().message()));
    if (!parsed) return make_error("Failed to read the unanswered upload: " + parsed.error());
    return std::optional<PendingUpload>(std::move(parsed).value());
}

Result<void> write_record(const Result<fs::path>& folder, const PendingUpload& upload) {
    if (!folder) return make_error(folder.error());
    std::error_code ignored;
    // A folder that cannot be created makes the write below fail with the reason.
    fs::create_directories(*folder, ignored);
    auto text = upload_record_json(upload);
    if (!text) return make_error("Failed to write time data: " + text.error());
    auto written = platform::write_file_atomically(*folder / kPendingUploadFile, *text);
    if (!written) return make_error("Failed to write time data: " + written.error());
    return {};
}

// Best effort: a record that stays is sent again under its key, which the server knows.
void remove_record(const Result<fs::path>& folder) {
    if (folder) (void)remove_whole_file(*folder / kPendingUploadFile, "time data");
}

// ----- the texts --------------------------------------------------------------------------------

// An exact unsigned 64-bit integer, as upload_body writes every number.
Result<std::uint64_t> whole_number(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return make_error(std::string("missing `") + key + "`");
    if (!found->is_number_unsigned())
        return make_error(std::string("`") + key + "` is not an unsigned 64-bit integer");
    return found->get<std::uint64_t>();
}

Result<TimeSession> read_session(const json& item) {
    if (!item.is_object()) return make_error("a session is not an object");
    auto start = whole_number(item, "start_time");
    if (!start) return make_error(start.error());
    auto duration = whole_number(item, "duration");
    if (!duration) return make_error(duration.error());
    TimeSession session{*start, std::nullopt, *duration};
    const auto end = item.find("end_time");
    if (end == item.end()) return make_error("missing `end_time`");
    if (!end->is_null()) {
        auto ended = whole_number(item, "end_time");
        if (!ended) return make_error(ended.error());
        session.end_time = *ended;
    }
    return session;
}

}  // namespace

Result<std::string> upload_body(const std::string& device_id, const LocalTimeData& data) {
    // nlohmann::json keeps object keys sorted, which is the order the server's body uses.
    json sessions = json::array();
    for (const TimeSession& session : data.sessions) {
        sessions.push_back({
            {"duration", session.duration},
            {"end_time", session.end_time ? json(*session.end_time) : json()},
            {"start_time", session.start_time},
        });
    }
    const json body = {
        {"device_id", device_id},
        {"last_sync", data.last_sync},
        {"sessions", std::move(sessions)},
        {"total_time", data.total_unsync_time},
    };
    try {
        return body.dump();
    } catch (const std::exception& e) {
        return make_error(e.what());
    }
}

Result<LocalTimeData> read_upload_body(std::string_view body) {
    const json value = json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return make_error("not JSON");
    if (!value.is_object()) return make_error("not an object");
    LocalTimeData sent;
    const auto device = value.find("device_id");
    if (device == value.end() || !device->is_string())
        return make_error("`device_id` is not a string");
    sent.device_id = device->get<std::string>();
    auto last_sync = whole_number(value, "last_sync");
    if (!last_sync) return make_error(last_sync.error());
    sent.last_sync = *last_sync;
    auto total = whole_number(value, "total_time");
    if (!total) return make_error(total.error());
    sent.total_unsync_time = *total;
    const auto sessions = value.find("sessions");
    if (sessions == value.end() || !sessions->is_array())
        return make_error("`sessions` is not an array");
    sent.sessions.reserve(sessions->size());
    for (const json& item : *sessions) {
        auto session = read_session(item);
        if (!session) return make_error(session.error());
        sent.sessions.push_back(*session);
    }
    return sent;
}

Result<std::string> upload_record_json(const PendingUpload& upload) {
    try {
        const json record = {{"idempotency_key", upload.idempotency_key}, {"body", upload.body}};
        return record.dump();
    } catch (const std::exception& e) {
        return make_error(e.what());
    }
}

Result<PendingUpload> read_upload_record(std::string_view text) {
    try {
        const auto record = json::parse(text);
        PendingUpload upload{record.at("idempotency_key").get<std::string>(),
                             record.at("body").get<std::string>()};
        if (upload.idempotency_key.empty() || upload.body.empty())
            return make_error("an empty key or body");
        return upload;
    } catch (const std::exception& e) {
        return make_error(e.what());
    }
}

// ----- the turn ---------------------------------------------------------------------------------

// Held for the whole of one upload; the lane is free again when it goes.
class Uploads::Turn {
  public:
    explicit Turn(Uploads& owner) : owner_(&owner) {}
    Turn(Turn&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Turn& operator=(Turn&&) = delete;
    ~Turn() {
        if (owner_ != nullptr) owner_->release_turn();
    }

  private:
    Uploads* owner_;
};

// Nothing when another upload still holds the lane after `wait`, or the lane is closed.
std::optional<Uploads::Turn> Uploads::take_turn(std::chrono::milliseconds wait) {
    std::unique_lock lock(lane_mutex_);
    lane_free_.wait_for(lock, wait, [this] { return !busy_ || closed_; });
    if (busy_ || closed_) return std::nullopt;
    busy_ = true;
    return std::optional<Turn>(std::in_place, *this);
}

void Uploads::release_turn() {
    {
        std::lock_guard lock(lane_mutex_);
        busy_ = false;
    }
    lane_free_.notify_all();
}

bool Uploads::closed() {
    std::lock_guard lock(lane_mutex_);
    return closed_;
}

void Uploads::close() {
    {
        std::lock_guard lock(lane_mutex_);
        closed_ = true;
    }
    lane_free_.notify_all();
}

bool Uploads::drain(std::chrono::milliseconds wait) {
    std::unique_lock lock(lane_mutex_);
    return lane_free_.wait_for(lock, wait, [this] { return !busy_; });
}

// ----- one upload -------------------------------------------------------------------------------

// The steps of one upload. The turn it is given is held by its caller for as long as it lives, so
// that only one upload at a time writes and removes the record.
class Uploads::Upload {
  public:
    Upload(Uploads& uploads, const Turn& /*held*/, const UploadTarget& target)
        : uploads_(uploads), store_(*uploads.store_), target_(target) {}

    Result<bool> run(const LocalTimeData& time_data) {
        auto settled = settle_unanswered();
        if (!settled || !*settled) return settled;

        const LocalTimeData fresh = store_.not_yet_uploaded(time_data);
        if (fresh.total_unsync_time == 0 && fresh.sessions.empty()) {
            auto cleared = store_.accept_upload(fresh, now_seconds());
            if (!cleared) return make_error(cleared.error());
            return true;
        }

        auto body = upload_body(target_.device.device_id, fresh);
        if (!body) {
            // A device id that is not UTF-8 cannot be put into JSON; nothing is sent.
            log_line(syncing(fresh));
            log_line("Failed to sync time data: " + body.error());
            return false;
        }
        // The run is ending: this time stays in the store for the next run. Only the request
        // already on its way (in settle_unanswered) may still finish.
        if (uploads_.closed()) {
            log_line("Failed to sync time data: the program is closing");
            return false;
        }
        const PendingUpload upload{random_uuid(platform::fill_random), std::move(body).value()};
        // Written down first, so that even a crash while waiting leaves it to be sent again as it
        // was.
        if (auto kept = write_down(upload); !kept) {
            log_line(syncing(fresh));
            log_line("Failed to sync time data: " + kept.error());
            return false;
        }
        return send(upload, fresh);
    }

  private:
    // True when no earlier upload is left without an answer.
    Result<bool> settle_unanswered() {
        const auto record = [this] {
            std::lock_guard lock(uploads_.record_mutex_);
            const auto folder = store_.folder();
            auto read = read_record(folder);
            // It cannot be sent again as it was; its time is still in the store and goes with
            // this upload.
            if (!read) remove_record(folder);
            return read;
        }();
        if (!record) {
            log_line(record.error());
            return true;
        }
        if (!record->has_value()) return true;
        auto sent = read_upload_body((*record)->body);
        if (!sent) {
            forget();
            return true;
        }
        return send(**record, *sent);
    }

    // Sends `upload` and settles the store by the answer: on acceptance `sent` leaves the store
    // and the record goes; a final refusal forgets the record; without an answer, or refused for
    // now, it stays, to be sent again.
    Result<bool> send(const PendingUpload& upload, const LocalTimeData& sent) {
        log_line(syncing(sent));
        const Outcome outcome = post(target_, upload);
        switch (outcome.answer) {
            case Answer::accepted: {
                log_line("Bulk time update successful");
                std::lock_guard lock(uploads_.record_mutex_);
                // Should this fail, the record stays: sent again, the server knows it by its key,
                // and the store is settled then.
                if (auto settled = store_.accept_upload(sent, now_seconds()); !settled)
                    return make_error(settled.error());
                remove_record(store_.folder());
                return true;
            }
            case Answer::refused:
                forget();
                break;
            case Answer::refused_for_now:
            case Answer::unanswered:
                break;
        }
        log_line("Failed to sync time data: " + outcome.failure);
        return false;
    }

    Result<void> write_down(const PendingUpload& upload) {
        std::lock_guard lock(uploads_.record_mutex_);
        return write_record(store_.folder(), upload);
    }

    void forget() {
        std::lock_guard lock(uploads_.record_mutex_);
        remove_record(store_.folder());
    }

    Uploads& uploads_;
    TimeStore& store_;
    const UploadTarget& target_;
};

// ----- Uploads ----------------------------------------------------------------------------------

Uploads::Uploads() : Uploads(std::make_shared<TimeStore>()) {}

Uploads::Uploads(std::shared_ptr<TimeStore> store) : store_(std::move(store)) {}

Result<bool> Uploads::sync(const UploadTarget& target, const LocalTimeData& time_data) {
    // The turn before this one may take two requests (its unanswered one, then its own), each
    // bounded by the request limit, connection included.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
        2 * target.limits.total + std::chrono::milliseconds(500));
    const auto turn = take_turn(wait);
    if (!turn) {
        log_line(closed()
                     ? "Failed to sync time data: the program is closing"
                     : "Failed to sync time data: another upload is still waiting for the server");
        return false;
    }
    return Upload(*this, *turn, target).run(time_data);
}

Result<std::optional<LocalTimeData>> Uploads::load_settled(std::chrono::milliseconds wait) {
    {
        std::unique_lock lock(lane_mutex_);
        (void)lane_free_.wait_for(lock, wait, [this] { return !busy_ || closed_; });
    }
    return store_->load();
}

Result<LearningHistoryView> Uploads::learning_history() {
    std::lock_guard lock(record_mutex_);
    // A record that cannot be read is sent nowhere: its seconds are only those the store holds.
    std::vector<TimeSession> in_flight;
    const auto record = read_record(store_->folder());
    if (record && record->has_value()) {
        if (auto sent = read_upload_body((*record)->body)) in_flight = std::move(sent->sessions);
    }
    return store_->learning_history(in_flight);
}

Result<std::optional<PendingUpload>> Uploads::pending_upload() {
    std::lock_guard lock(record_mutex_);
    return read_record(store_->folder());
}

Result<void> Uploads::keep_pending_upload(const PendingUpload& upload) {
    const auto turn = take_turn(std::chrono::milliseconds(0));
    if (!turn) {
        return make_error(std::string("Failed to write time data: ") +
                          (closed() ? "the program is closing" : "another upload is in flight"));
    }
    std::lock_guard lock(record_mutex_);
    return write_record(store_->folder(), upload);
}

}  // namespace sorvik
