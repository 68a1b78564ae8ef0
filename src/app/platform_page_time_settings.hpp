// What the program's own recorder on platform pages is given in this run.
#pragma once

#include <string>

#include "app/platform_page_time.hpp"
#include "app_state.hpp"
#include "device/device_info.hpp"

namespace sorvik {

// The build's recorder times, the run's store, and where and as whom the sync check uploads: the
// same store and platform as the dashboard's commands, so that both recorders' seconds meet there.
PlatformPageTime platform_page_time_settings(const std::string& base_url, const DeviceInfo& device,
                                             const AppState& state);

}  // namespace sorvik
