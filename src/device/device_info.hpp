// The device record that tells the platform which installation it talks to.
#pragma once

#include <string>

namespace sorvik {

struct DeviceInfo {
    std::string device_id;
    std::string device_type = "desktop";
    std::string os;
    std::string app_version = "1.0.0";

    bool operator==(const DeviceInfo&) const = default;
};

// {"device_id":"…","device_type":"…","os":"…","app_version":"…"}, compact, members in this order.
std::string to_json(const DeviceInfo& info);

// DeviceInfo { device_id: "…", device_type: "…", os: "…", app_version: "…" }
std::string debug_text(const DeviceInfo& info);

// Reads device_id.txt, or derives the id from the machine identity (or a random UUID) and writes
// it there. Never fails: every failure has a fallback.
DeviceInfo build_device_info();

}  // namespace sorvik
