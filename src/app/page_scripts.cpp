/*
 * Looks up page scripts by path among the embedded files. Two are handed out unchanged as views;
 * the device-info script is copied, and its two placeholders are filled with JSON.
 */
#include "app/page_scripts.hpp"

#include <span>

#include <nlohmann/json.hpp>

#include "embedded_file.hpp"

namespace sorvik::embedded {
std::span<const EmbeddedFile> page_scripts();
}

namespace sorvik {
namespace {

std::string_view script(std::string_view path) {
    const EmbeddedFile* file = find_embedded(embedded::page_scripts(), path);
    // A path that is not found gives an empty view, which device_info_script() passes on as an
    // empty string, since there is no placeholder to replace.
    return file ? file->bytes : std::string_view();
}

void replace_once(std::string& text, std::string_view placeholder, std::string_view value) {
    const auto at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

std::string device_json(const DeviceInfo& device) {
    try {
        return to_json(device);
    } catch (const std::exception&) {
        // A record that cannot be written as JSON (text that is not UTF-8) still yields a valid
        // script, with every member undefined.
        return "{}";
    }
}

}  // namespace

std::string_view app_flag_script() {
    return script("/app_flag.js");
}

std::string_view navigation_monitor_script() {
    return script("/navigation_monitor.js");
}

std::string device_info_script(const DeviceInfo& device,
                               const std::vector<std::string>& identity_origins) {
    std::string text(script("/device_info.js"));
    nlohmann::json origins = nlohmann::json::array();
    for (const std::string& origin : identity_origins)
        if (!origin.empty()) origins.push_back(origin);
    std::string origins_text;
    try {
        // dump() throws on an origin that is not UTF-8; the whole list is then dropped, not just
        // that entry.
        origins_text = origins.dump();
    } catch (const std::exception&) {
        origins_text = "[]";
    }
    replace_once(text, "__IDENTITY_ORIGINS__", origins_text);
    // Goes in last, so that a device field reading "__IDENTITY_ORIGINS__" is not taken for the
    // placeholder.
    replace_once(text, "__DEVICE_INFO__", device_json(device));
    return text;
}

}  // namespace sorvik
