// "Open in browser" on any address a page could make the window show: the browser gets a page of
// the platform's origin or nothing, never one of the program's own keys, never a control
// character, the same address again when handed back in; the lines are printable and bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "shell/open_in_browser.hpp"
#include "shell/origin.hpp"
#include "text/unicode_text.hpp"

namespace {

constexpr std::string_view kPlatform = "https://learn.example";

void check_line(const std::string& line) {
    if (!sorvik::is_well_formed_utf8(line) || line.size() > 600) std::abort();
    for (const char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
}

bool has_client_key(std::string_view address) {
    address = address.substr(0, address.find('#'));
    const auto query_at = address.find('?');
    if (query_at == std::string_view::npos) return false;
    const std::string_view query = address.substr(query_at + 1);
    for (std::string_view key : {"app", "token", "device_id", "device_type", "app_signature"}) {
        std::string_view rest = query;
        while (true) {
            const auto end = rest.find('&');
            const std::string_view parameter = rest.substr(0, end);
            if (parameter.substr(0, parameter.find('=')) == key) return true;
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view uri(reinterpret_cast<const char*>(data), size);
    (void)sorvik::shell::is_open_in_browser_request(uri, "sorvik://localhost");

    const std::optional<std::string> opened =
        sorvik::shell::address_for_browser(uri, true, kPlatform);
    if (opened) {
        if (sorvik::origin_of(*opened) != kPlatform || has_client_key(*opened)) std::abort();
        for (const char c : *opened)
            if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) std::abort();
        if (sorvik::shell::address_for_browser(*opened, true, kPlatform) != opened) std::abort();
    }
    if (sorvik::shell::address_for_browser(uri, false, kPlatform)) std::abort();

    check_line(sorvik::shell::opened_in_browser_line(uri));
    check_line(sorvik::shell::not_opened_in_browser_line(uri, uri));
    check_line(sorvik::shell::open_in_browser_ignored_line(uri, true));
    return 0;
}
