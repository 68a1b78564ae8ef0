#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "device/device_info.hpp"
#include "net/http_client.hpp"
#include "result.hpp"
#include "run_flag.hpp"
#include "time/time_tracker.hpp"

namespace sorvik {

// One POST to "{base_url}/tauri/heartbeat"; prints "Sending heartbeat for device: …" and the
// outcome line. The error is the text the loop prints after "Heartbeat error: ".
Result<void> send_heartbeat(const std::string& base_url, const DeviceInfo& device,
                            const net::HttpLimits& limits = {});

struct HeartbeatLoop {
    std::string base_url;
    DeviceInfo device;
    std::shared_ptr<TimeTracker> tracker;
    RunFlag running;
    std::chrono::milliseconds interval;
    net::HttpLimits limits;
};

// Runs until it reads `running` cleared: wait, then send one heartbeat if the learner is active in
// the focused window.
void run_heartbeat_loop(HeartbeatLoop loop);

}  // namespace sorvik
