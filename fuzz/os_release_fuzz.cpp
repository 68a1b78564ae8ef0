// The os-release parser over any bytes: it never crashes, and what it returns are keys of the
// file's own alphabet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/linux/os_release.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& [key, value] : sorvik::platform::linux_os::parse_os_release(text)) {
        if (key.empty() || value.size() > text.size()) std::abort();
        for (const char c : key) {
            if (c == '=' || c == '\n') std::abort();
        }
    }
    return 0;
}
