// The log file's text of any bytes: one line, bounded, well-formed UTF-8 kept well-formed, and a
// credential put anywhere into it in a query never written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "log_redaction.hpp"

namespace {

constexpr std::string_view kSecret = "Xq7Wz9Secret";

// The longest marker: "… (" and a count of up to twenty digits and " bytes more)".
constexpr std::size_t kLongestMarker = 3 + 2 + 20 + 12;

bool well_formed_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80           ? 1
                                   : (c >> 5) == 0x6  ? 2
                                   : (c >> 4) == 0xE  ? 3
                                   : (c >> 3) == 0x1E ? 4
                                                      : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

void check(std::string_view text) {
    const std::string kept = sorvik::log_file_text(text);
    if (kept.find('\n') != std::string::npos || kept.find('\r') != std::string::npos) std::abort();
    if (kept.size() > sorvik::kLogFileTextBytes + kLongestMarker) std::abort();
    if (well_formed_utf8(text) && !well_formed_utf8(kept)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check(text);

    const std::size_t half = size / 2;
    const std::string with_secret = std::string(text.substr(0, half)) +
                                    " ?token=" + std::string(kSecret) + " " +
                                    std::string(text.substr(half));
    check(with_secret);
    // Unless the bytes themselves hold it somewhere else.
    if (text.find(kSecret) == std::string_view::npos &&
        sorvik::log_file_text(with_secret).find(kSecret) != std::string::npos)
        std::abort();
    return 0;
}
