#include "time/bulk_sync.hpp"

#include <exception>
#include <string>

#include <nlohmann/json.hpp>

#include "clock.hpp"
#include "device/device_headers.hpp"
#include "log.hpp"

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

// The upload alone: nothing when the server accepted it, else why not.
Result<void> upload(const std::string& base_url, const DeviceInfo& device,
                    const LocalTimeData& data, const net::HttpLimits& limits) {
    net::HttpRequest request;
    request.url = base_url + "/tauri/bulk-time-update";
    request.headers = device_header_set(device);
    try {
        request.body = upload_body(device.device_id, data);
    } catch (const std::exception& e) {
        // A device id that is not UTF-8 cannot be put into JSON; the request is never sent.
        return make_error(e.what());
    }
    request.limits = limits;
    auto response = net::http_post(request);
    if (!response) return make_error(response.error());
    if (response->status < 200 || response->status > 299) {
        return make_error("Bulk update failed with status " + net::status_text(response->status) +
                          ": " + response->body);
    }
    return {};
}

}  // namespace

Result<bool> sync_time_data(AppState& state, const LocalTimeData& time_data,
                            const net::HttpLimits& limits) {
    const auto device = state.device_info();
    if (!device) return make_error("No device info available");

    if (time_data.total_unsync_time != 0 || !time_data.sessions.empty()) {
        log_line("Syncing " + std::to_string(time_data.total_unsync_time) +
                 " seconds of time data");
        auto sent = upload(state.base_url, *device, time_data, limits);
        if (!sent) {
            log_line("Failed to sync time data: " + sent.error());
            return false;
        }
        log_line("Bulk time update successful");
    }

    auto cleared = state.time_store.clear_after_upload(time_data, now_seconds());
    if (!cleared) return make_error(cleared.error());
    return true;
}

}  // namespace sorvik
