// The page scripts the client evaluates in the main window, compiled in from scripts/.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "device/device_info.hpp"
#include "shell/origin.hpp"

namespace sorvik {

// Sets window.__TAURI_APP__ and window.__APP_VERSION__.
std::string_view app_flag_script();

// Reports address changes as the page event "navigation-changed".
std::string_view navigation_monitor_script();

// The device-info script for `device`. It acts only in documents whose origin is one of
// `identity_origins` (the program's own and the platform's), and sends the identity only to those.
std::string device_info_script(const DeviceInfo& device,
                               const std::vector<std::string>& identity_origins);

}  // namespace sorvik
