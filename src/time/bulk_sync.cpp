#include "time/bulk_sync.hpp"

#include <exception>
#include <string>

#include <nlohmann/json.hpp>

#include "clock.hpp"
#include "device/device_headers.hpp"
#include "log.hpp"
#include "platform/platform.hpp"
#include "text/unicode_text.hpp"

namespace sorvik {
namespace {

// nlohmann::json keeps object keys sorted, which is the order the server's body uses.
std::string upload_body(const std::string& device_id, const LocalTimeData& data) {
    nlohmann::json sessions = nlohmann::json::array();
    for (const TimeSession& session : data.sessions) {
        sessions.push_back({
            {"duration", session.duration},
            {"end_time", session.end_time ? nlohmann::json(*session.end_time) : nlohmann::json()},
            {"start_time", session.start_time},
        });
    }
    const nlohmann::json body = {
        {"device_id", device_id},
        {"last_sync", data.last_sync},
        {"sessions", std::move(sessions)},
        {"total_time", data.total_unsync_time},
    };
    return body.dump();
}

// What an unanswered upload carried, read back from its own body.
Result<LocalTimeData> sent_in(const std::string& body) {
    try {
        const auto json = nlohmann::json::parse(body);
        LocalTimeData sent;
        sent.device_id = json.at("device_id").get<std::string>();
        sent.last_sync = json.at("last_sync").get<std::uint64_t>();
        sent.total_unsync_time = json.at("total_time").get<std::uint64_t>();
        for (const auto& item : json.at("sessions")) {
            TimeSession session;
            session.start_time = item.at("start_time").get<std::uint64_t>();
            session.duration = item.at("duration").get<std::uint64_t>();
            if (!item.at("end_time").is_null())
                session.end_time = item.at("end_time").get<std::uint64_t>();
            sent.sessions.push_back(session);
        }
        return sent;
    } catch (const std::exception& e) {
        return make_error(e.what());
    }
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

// Sends `upload` and settles the store by the answer: on acceptance `sent` leaves the store and
// the written-down upload goes; a final refusal forgets it; without an answer, or refused for now,
// it stays, to be sent again.
Result<bool> send(TimeStore& store, const UploadTarget& target, const PendingUpload& upload,
                  const LocalTimeData& sent) {
    log_line("Syncing " + std::to_string(sent.total_unsync_time) + " seconds of time data");
    const Outcome outcome = post(target, upload);
    switch (outcome.answer) {
        case Answer::accepted: {
            log_line("Bulk time update successful");
            // Should this fail, the upload stays written down: sent again, the server knows it
            // by its key, and the store is settled then.
            if (auto settled = store.accept_upload(sent, now_seconds()); !settled)
                return make_error(settled.error());
            (void)store.forget_pending_upload();
            return true;
        }
        case Answer::refused:
            (void)store.forget_pending_upload();
            break;
        case Answer::refused_for_now:
        case Answer::unanswered:
            break;
    }
    log_line("Failed to sync time data: " + outcome.failure);
    return false;
}

// True when no earlier upload is left without an answer.
Result<bool> settle_unanswered(TimeStore& store, const UploadTarget& target) {
    auto pending = store.pending_upload();
    if (!pending) {
        log_line(pending.error());
        return true;
    }
    if (!pending->has_value()) return true;
    auto sent = sent_in((*pending)->body);
    if (!sent) {
        (void)store.forget_pending_upload();
        return true;
    }
    return send(store, target, **pending, *sent);
}

}  // namespace

Result<bool> sync_time_data(AppState& state, const LocalTimeData& time_data) {
    const auto device = state.device_info();
    if (!device) return make_error("No device info available");
    return sync_time_data(*state.time_store, {state.base_url, *device, state.http_limits},
                          time_data);
}

Result<bool> sync_time_data(TimeStore& store, const UploadTarget& target,
                            const LocalTimeData& time_data) {
    // The turn before this one may take two requests (its unanswered one, then its own), each
    // bounded by the request limit, connection included.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
        2 * target.limits.total + std::chrono::milliseconds(500));
    const auto turn = store.uploads().take(wait);
    if (!turn) {
        log_line(store.uploads().closed()
                     ? "Failed to sync time data: the program is closing"
                     : "Failed to sync time data: another upload is still waiting for the server");
        return false;
    }

    auto settled = settle_unanswered(store, target);
    if (!settled || !*settled) return settled;

    const LocalTimeData fresh = store.not_yet_uploaded(time_data);
    if (fresh.total_unsync_time == 0 && fresh.sessions.empty()) {
        auto cleared = store.accept_upload(fresh, now_seconds());
        if (!cleared) return make_error(cleared.error());
        return true;
    }

    PendingUpload upload;
    try {
        upload.body = upload_body(target.device.device_id, fresh);
    } catch (const std::exception& e) {
        // A device id that is not UTF-8 cannot be put into JSON; nothing is sent.
        log_line("Syncing " + std::to_string(fresh.total_unsync_time) + " seconds of time data");
        log_line(std::string("Failed to sync time data: ") + e.what());
        return false;
    }
    // The run is ending: this time stays in the store for the next run. Only the request already
    // on its way (above) may still finish.
    if (store.uploads().closed()) {
        log_line("Failed to sync time data: the program is closing");
        return false;
    }
    upload.idempotency_key = random_uuid(platform::fill_random);
    // Written down first, so that even a crash while waiting leaves it to be sent again as it was.
    if (auto kept = store.keep_pending_upload(upload); !kept) {
        log_line("Syncing " + std::to_string(fresh.total_unsync_time) + " seconds of time data");
        log_line("Failed to sync time data: " + kept.error());
        return false;
    }
    return send(store, target, upload, fresh);
}

}  // namespace sorvik
