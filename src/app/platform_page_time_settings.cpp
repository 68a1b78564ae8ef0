/*
 * Builds the page-time recorder's settings from the build's constants and the run's state, sharing
 * the state's uploads object instead of making a second one.
 */
#include "app/platform_page_time_settings.hpp"

#include <chrono>
#include <cstdint>

#include "sorvik/build_config.hpp"

namespace sorvik {

PlatformPageTime platform_page_time_settings(const std::string& base_url, const DeviceInfo& device,
                                             const AppState& state) {
    const auto seconds = [](std::chrono::seconds s) {
        return static_cast<std::uint64_t>(s.count());
    };
    // `sync_interval` is not set below: it keeps its member default, which comes from
    // config::kSyncInterval.
    PlatformPageTime recording;
    recording.uploads = state.uploads;
    recording.target = {base_url, device, state.http_limits};
    recording.times.inactivity_timeout = seconds(config::kInactivityTimeout);
    recording.times.save_interval = seconds(config::kSaveInterval);
    recording.times.sync_check_interval = seconds(config::kSyncCheckInterval);
    recording.min_sync_time = seconds(config::kMinSyncTime);
    return recording;
}

}  // namespace sorvik
