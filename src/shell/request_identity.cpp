#include "shell/request_identity.hpp"

#include <algorithm>
#include <cctype>

#include "shell/origin.hpp"

namespace sorvik::shell {
namespace {

bool token_char(unsigned char c) {
    return std::isalnum(c) != 0 || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) !=
                                       std::string_view::npos;
}

bool token(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80 && token_char(static_cast<unsigned char>(c));
    });
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

bool sendable_header_value(std::string_view value) {
    return value.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

Result<RequestIdentity> make_request_identity(std::string origin, HeaderList headers) {
    const bool web = origin.starts_with("http://") || origin.starts_with("https://");
    if (!web || origin_of(origin) != origin || page_origin(origin) != origin)
        return make_error("not an http or https origin in its page form: \"" + origin + "\"");
    if (headers.empty()) return make_error("no header to add");
    if (headers.size() > kMaxIdentityHeaders)
        return make_error("more than " + std::to_string(kMaxIdentityHeaders) + " headers");
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const auto& [name, value] = headers[i];
        if (!token(name)) return make_error("not a header name: \"" + name + "\"");
        if (!sendable_header_value(value))
            return make_error("the value of " + name + " holds a NUL, CR or LF");
        for (std::size_t j = 0; j < i; ++j)
            if (same_name(headers[j].first, name))
                return make_error("header " + name + " named twice");
    }
    return RequestIdentity{std::move(origin), std::move(headers)};
}

std::string user_script_pattern(std::string_view origin) {
    const auto host_at = origin.find("://");
    if (host_at == std::string_view::npos) return {};
    std::string_view authority = origin.substr(host_at + 3);
    // The port follows the last colon, unless that colon is inside an IPv6 address's brackets.
    if (const auto colon = authority.rfind(':');
        colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos)
        authority = authority.substr(0, colon);
    return std::string(origin.substr(0, host_at + 3)) + std::string(authority) + "/*";
}

std::vector<HeaderEdit> identity_header_edits(const RequestIdentity& identity, std::string_view uri,
                                              bool redirected, const HeaderLookup& current) {
    std::vector<HeaderEdit> edits;
    if (identity.origin.empty()) return edits;
    if (origin_of(uri) == identity.origin) {
        for (const auto& [name, value] : identity.headers)
            edits.push_back({HeaderEdit::Kind::replace, name, value});
        return edits;
    }
    if (!redirected) return edits;
    for (const auto& [name, value] : identity.headers)
        if (current(name) == value) edits.push_back({HeaderEdit::Kind::remove, name, {}});
    return edits;
}

}  // namespace sorvik::shell
