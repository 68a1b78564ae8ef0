#include "device/device_info.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>

namespace sorvik {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void append_hex_escape(std::string& out, std::uint32_t code_point) {
    out += "\\u{";
    bool started = false;
    for (int shift = 20; shift >= 0; shift -= 4) {
        const auto digit = (code_point >> shift) & 0xF;
        if (digit == 0 && !started && shift > 0) continue;
        started = true;
        out.push_back(kHexDigits[digit]);
    }
    out.push_back('}');
}

// A double-quoted literal in the style of Rust's Debug output for strings: quote, backslash and
// the C0, DEL and C1 control characters escaped, everything else written as it is.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\0':
                out += "\\0";
                continue;
            default:
                break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            append_hex_escape(out, byte);
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            append_hex_escape(out, static_cast<unsigned char>(text[++i]));  // U+0080..U+009F
        } else {
            out.push_back(text[i]);
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace

std::string to_json(const DeviceInfo& info) {
    const nlohmann::ordered_json json = {{"device_id", info.device_id},
                                         {"device_type", info.device_type},
                                         {"os", info.os},
                                         {"app_version", info.app_version}};
    // The fields are well-formed UTF-8 by construction; should one not be, U+FFFD stands in
    // rather than the whole record being lost to an exception.
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string debug_text(const DeviceInfo& info) {
    return "DeviceInfo { device_id: " + quoted(info.device_id) +
           ", device_type: " + quoted(info.device_type) + ", os: " + quoted(info.os) +
           ", app_version: " + quoted(info.app_version) + " }";
}

}  // namespace sorvik
