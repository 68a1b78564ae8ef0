// The name a download gets, from any suggestion and address a site can send: never a crash, and
// always a name that is safe on both systems. The input is split at its first NUL byte into the
// suggestion and the address; the mime type is the first line of the address part.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/download_name.hpp"
#include "text/unicode_text.hpp"

namespace {

bool refused(unsigned char c) {
    return c < 0x20 || c == 0x7F || std::string_view("/\\<>:\"|?*").find(static_cast<char>(c)) !=
                                        std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view suggested = input.substr(0, split);
    const std::string_view address =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    const std::string_view mime_type = address.substr(0, address.find('\n'));

    const std::string name = sorvik::shell::safe_download_name(suggested, address, mime_type);
    if (name.empty() || name.size() > sorvik::shell::kMaxDownloadNameBytes) std::abort();
    if (!sorvik::is_well_formed_utf8(name)) std::abort();
    for (const char c : name)
        if (refused(static_cast<unsigned char>(c))) std::abort();
    if (name.front() == '.' || name.back() == '.' || name.back() == ' ') std::abort();
    if (sorvik::trim_unicode_whitespace(name) != name) std::abort();

    const auto parts = sorvik::shell::split_download_name(name);
    if (std::string(parts.stem) + std::string(parts.extension) != name) std::abort();
    return 0;
}
