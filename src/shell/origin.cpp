/*
 * Reduces an address to a comparable origin and decides from it what a window may show. origin_of
 * cuts the scheme and authority out of an address and passes them through page_origin, and
 * window_may_show tests the result rather than the raw address. It compares local_origin as given,
 * so that argument must already have page_origin's form.
 */
#include "shell/origin.hpp"

#include <algorithm>
#include <cctype>

namespace sorvik {

std::string page_origin(std::string_view origin) {
    std::string out(origin);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    while (!out.empty() && out.back() == '/') out.pop_back();
    for (std::string_view default_port : {"https:// :443", "http:// :80"}) {
        const auto space = default_port.find(' ');
        const std::string_view scheme = default_port.substr(0, space);
        const std::string_view port = default_port.substr(space + 1);
        if (out.starts_with(scheme) && out.ends_with(port) &&
            out.size() > scheme.size() + port.size())
            out.resize(out.size() - port.size());
    }
    return out;
}

std::string origin_of(std::string_view uri) {
    const auto scheme_end = uri.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
    const std::string_view scheme = uri.substr(0, scheme_end);
    std::string_view authority = uri.substr(scheme_end + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // "https://platform@elsewhere/" is a page of elsewhere.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    if (authority.empty() || authority.front() == ':') return {};
    return page_origin(std::string(scheme) + "://" + std::string(authority));
}

bool window_may_show(std::string_view uri, std::string_view local_origin) {
    const std::string origin = origin_of(uri);
    if (origin.empty()) return false;
    if (origin == local_origin || origin.starts_with("https://")) return true;
    if (!origin.starts_with("http://")) return false;
    std::string_view host = std::string_view(origin).substr(7);
    // Tested before the cut at the first colon, which would split the bracketed address. Only a
    // port may follow, so "[::1]x" is refused.
    if (host.starts_with("[::1]")) return host.size() == 5 || host[5] == ':';
    host = host.substr(0, host.find(':'));
    if (host == "localhost") return true;
    // 127.0.0.0/8, written as four decimal parts.
    if (!host.starts_with("127.")) return false;
    int parts = 0;
    std::size_t digits = 0;
    for (const char c : host) {
        if (c == '.') {
            if (digits == 0) return false;
            ++parts;
            digits = 0;
        } else if (c >= '0' && c <= '9' && digits < 3) {
            ++digits;
        } else {
            return false;
        }
    }
    return parts == 3 && digits > 0;
}

}  // namespace sorvik
