// Where a page's new-window address goes: any text gets a target and at most one line, never a
// crash; the main window takes only the two configured origins, the browser only http and https
// addresses, and no line carries the address's query or a line break a page could forge a log
// line with.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/new_window_rule.hpp"
#include "shell/origin.hpp"
#include "text/unicode_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using sorvik::shell::NewWindowTarget;
    const std::string_view uri(reinterpret_cast<const char*>(data), size);
    const NewWindowTarget target =
        sorvik::shell::new_window_target(uri, "sorvik://localhost", "https://learn.example");
    const std::string origin = sorvik::origin_of(uri);
    if (target == NewWindowTarget::MainWindow && origin != "sorvik://localhost" &&
        origin != "https://learn.example")
        std::abort();
    if (target == NewWindowTarget::Browser && !origin.starts_with("http://") &&
        !origin.starts_with("https://"))
        std::abort();

    const std::string line = sorvik::shell::new_window_line(target, uri);
    if ((target == NewWindowTarget::MainWindow) != line.empty()) std::abort();
    if (!sorvik::is_well_formed_utf8(line) || line.size() > 300) std::abort();
    bool control_in_uri = false;
    for (const char c : uri) control_in_uri |= static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    for (const char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
        // The address is printed up to its query or fragment; a question mark in a line stands
        // in for a control character only.
        if (target != NewWindowTarget::Nowhere && (c == '#' || (c == '?' && !control_in_uri)))
            std::abort();
    }
    return 0;
}
