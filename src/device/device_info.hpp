// The device record that tells the platform which installation it talks to.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "result.hpp"
#include "sorvik/build_config.hpp"

namespace sorvik {

struct DeviceInfo {
    std::string device_id;
    std::string device_type = "desktop";
    std::string os;
    std::string app_version = std::string(config::kAppVersion);

    bool operator==(const DeviceInfo&) const = default;
};

// {"device_id":"…","device_type":"…","os":"…","app_version":"…"}, compact, members in this order.
std::string to_json(const DeviceInfo& info);

// DeviceInfo { device_id: "…", device_type: "…", os: "…", app_version: "…" }
std::string debug_text(const DeviceInfo& info);

// Where a device record's parts come from. The product uses the platform's sources; tests replace
// them one by one.
struct IdentitySources {
    std::function<Result<std::filesystem::path>()> data_dir;
    std::function<std::optional<std::string>()> machine_identity;
    std::function<bool(std::span<std::byte>)> random;
    std::function<std::string()> os_label;
};

IdentitySources platform_identity_sources();

// Reads device_id.txt, or derives the id from the machine identity (or a random UUID) and writes
// it there. Never fails: every failure has a fallback.
DeviceInfo build_device_info(const IdentitySources& sources);
DeviceInfo build_device_info();

// A version-4 UUID in its 36-character lower-case hyphenated form, from 16 bytes of `random`.
std::string random_uuid(const std::function<bool(std::span<std::byte>)>& random);

}  // namespace sorvik
