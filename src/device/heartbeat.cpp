#include "device/heartbeat.hpp"

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "clock.hpp"
#include "device/device_headers.hpp"
#include "log.hpp"
#include "text/unicode_text.hpp"

namespace sorvik {
namespace {

std::string heartbeat_body(const DeviceInfo& device) {
    const nlohmann::ordered_json body = {{"device_id", device.device_id},
                                         {"timestamp", now_seconds() * 1000}};
    return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

Result<void> send_heartbeat(const std::string& base_url, const DeviceInfo& device,
                            const net::HttpLimits& limits) {
    log_line("Sending heartbeat for device: " + device.device_id);
    const auto response = net::http_post(
        {base_url + "/tauri/heartbeat", device_header_set(device), heartbeat_body(device), limits});
    if (!response) return make_error(response.error());

    // Bodies are printed as text; bytes that are not UTF-8 show as U+FFFD.
    const std::string body = to_well_formed_utf8(response->body);
    if (response->status >= 200 && response->status <= 299) {
        log_line("Heartbeat successful: " + body);
        return {};
    }
    const std::string status = net::status_text(response->status);
    log_line("Heartbeat failed with status " + status + ": " + body);
    return make_error("Heartbeat failed with status: " + status);
}

void run_heartbeat_loop(HeartbeatLoop loop) {
    while (loop.running->load(std::memory_order_relaxed)) {
        // A plain sleep on purpose: a close during the wait still lets this cycle's heartbeat go.
        std::this_thread::sleep_for(loop.interval);
        if (!loop.tracker->active_and_focused()) continue;
        const auto sent = send_heartbeat(loop.base_url, loop.device, loop.limits);
        if (!sent) log_line("Heartbeat error: " + sent.error());
    }
}

}  // namespace sorvik
