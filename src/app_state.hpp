// All state that outlives a single call. The shell holds one AppState for the whole run.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "device/device_info.hpp"
#include "net/http_client.hpp"
#include "platform/log_files.hpp"
#include "run_flag.hpp"
#include "time/time_store.hpp"
#include "time/time_tracker.hpp"
#include "time/uploads.hpp"

namespace sorvik {

class AppState {
public:
    explicit AppState(std::string base_url)
        : base_url(std::move(base_url)), time_tracker(std::make_shared<TimeTracker>()) {}
    AppState(std::string base_url, std::shared_ptr<TimeTracker> tracker)
        : base_url(std::move(base_url)), time_tracker(std::move(tracker)) {}

    const std::string base_url;
    const std::shared_ptr<TimeTracker> time_tracker;
    // Orders every read, write and removal of time_data.json inside the process. Shared, so that
    // a thread still finishing an upload at exit never outlives it.
    const std::shared_ptr<TimeStore> time_store = std::make_shared<TimeStore>();
    // The uploads of that time, one at a time, each written down before it is sent. Shared for the
    // same reason: a thread finishing an upload at exit may outlive run_client's frame.
    const std::shared_ptr<Uploads> uploads = std::make_shared<Uploads>(time_store);
    // The bounds of every request to the platform; tests shorten them.
    net::HttpLimits http_limits;
    // How the learner is shown the log file; tests put a stand-in here.
    std::function<Result<void>(const std::filesystem::path&)> show_in_file_manager =
        platform::show_in_file_manager;

    std::optional<DeviceInfo> device_info() const {
        std::lock_guard lock(device_info_mutex_);
        return device_info_;
    }
    void set_device_info(DeviceInfo info) {
        std::lock_guard lock(device_info_mutex_);
        device_info_ = std::move(info);
    }

private:
    mutable std::mutex device_info_mutex_;
    std::optional<DeviceInfo> device_info_;
};

}  // namespace sorvik
