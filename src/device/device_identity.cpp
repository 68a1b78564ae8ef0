/*
 * Settles the id this installation reports. build_device_info prefers the stored id; failing that,
 * it derives one from the machine identity, or from random bytes when there is none, and tries to
 * store it for the next run. The folder, machine identity, random bytes and OS label come through
 * IdentitySources, which the overload without arguments fills from the platform.
 */
#include <array>
#include <random>
#include <system_error>

#include "data_dir.hpp"
#include "device/device_info.hpp"
#include "platform/platform.hpp"
#include "text/unicode_text.hpp"
#include "whole_file.hpp"

namespace sorvik {
namespace {

// The trimmed, non-blank id of a readable UTF-8 id file; nothing otherwise.
std::optional<std::string> id_from_file(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return std::nullopt;
    const auto text = read_whole_file(file);
    if (!text || !is_well_formed_utf8(*text)) return std::nullopt;
    const std::string_view id = trim_unicode_whitespace(*text);
    if (id.empty()) return std::nullopt;
    return std::string(id);
}

std::string derived_id(const IdentitySources& sources) {
    if (auto machine = sources.machine_identity()) {
        // Made well-formed before it is stored, because id_from_file turns down a file that is not
        // UTF-8.
        return std::string(trim_unicode_whitespace(to_well_formed_utf8(*machine)));
    }
    return random_uuid(sources.random);
}

}  // namespace

std::string random_uuid(const std::function<bool(std::span<std::byte>)>& random) {
    std::array<std::byte, 16> bytes{};
    if (!random(bytes)) {
        // The system source failing is next to impossible; the id must still not be predictable.
        std::random_device fallback;
        for (auto& b : bytes) b = static_cast<std::byte>(fallback() & 0xFF);
    }
    // The masks keep the random low bits: 0xAB becomes 0x4B here, and 0xFF becomes 0xBF in byte 8.
    bytes[6] = (bytes[6] & std::byte{0x0F}) | std::byte{0x40};  // version 4
    bytes[8] = (bytes[8] & std::byte{0x3F}) | std::byte{0x80};  // variant 10xx
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before these bytes give groups of 8-4-4-4-12 digits: 32 digits and 4 dashes, the
        // 36 reserved above.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        const auto value = std::to_integer<unsigned>(bytes[i]);
        text.push_back(kHex[value >> 4]);
        text.push_back(kHex[value & 0xF]);
    }
    return text;
}

IdentitySources platform_identity_sources() {
    return {app_data_dir, platform::machine_identity, platform::fill_random, platform::os_label};
}

DeviceInfo build_device_info(const IdentitySources& sources) {
    DeviceInfo info;
    info.os = sources.os_label();

    const auto dir = sources.data_dir();
    if (!dir) {
        // Without a folder nothing can be stored and the machine identity is not asked, so each
        // such call returns a different id.
        info.device_id = random_uuid(sources.random);
        return info;
    }
    std::error_code ignored;
    std::filesystem::create_directories(*dir, ignored);
    const auto file = *dir / kDeviceIdFile;
    if (auto id = id_from_file(file)) {
        info.device_id = std::move(*id);
        return info;
    }
    // A failed write does not fail the call. The next call derives again, which yields the same id
    // only if it comes from an unchanged machine identity.
    info.device_id = derived_id(sources);
    (void)platform::write_file_atomically(file, info.device_id);
    return info;
}

DeviceInfo build_device_info() {
    return build_device_info(platform_identity_sources());
}

}  // namespace sorvik
