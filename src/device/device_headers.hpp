#pragma once

#include <string>
#include <utility>
#include <vector>

#include "device/device_info.hpp"

namespace sorvik {

// The five headers that tell the platform which installation a request comes from, in this order.
inline std::vector<std::pair<std::string, std::string>> identity_headers(const DeviceInfo& info) {
    return {{"X-Device-ID", info.device_id}, {"X-Device-Type", info.device_type},
            {"X-Device-OS", info.os},        {"X-App-Version", info.app_version},
            {"X-Is-Tauri-App", "true"}};
}

// The six headers of every request the client sends to the platform, in this order.
inline std::vector<std::pair<std::string, std::string>> device_header_set(const DeviceInfo& info) {
    auto headers = identity_headers(info);
    headers.emplace_back("Content-Type", "application/json");
    return headers;
}

}  // namespace sorvik
