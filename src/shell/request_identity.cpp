/*
 * Validates the identity headers and works out the edits that put them on requests to their origin
 * and take them off requests elsewhere. An identity should come from make_request_identity,
 * because the later functions rely on distinct names and compare its origin as plain text with
 * what origin_of returns. concerns_identity tells whether a request matters at all;
 * identity_header_edits then lists changes for the caller to apply and alters nothing itself. An
 * empty origin means there is no identity.
 */
#include "shell/request_identity.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "shell/origin.hpp"

namespace sorvik::shell {
namespace {

bool token_char(unsigned char c) {
    return std::isalnum(c) != 0 || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) !=
                                       std::string_view::npos;
}

bool token(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        // std::isalnum depends on the current locale and may accept bytes above 0x7F, so those are
        // ruled out first.
        return static_cast<unsigned char>(c) < 0x80 && token_char(static_cast<unsigned char>(c));
    });
}

bool same_name(std::string_view a, std::string_view b) {
    // The sizes must be compared first: std::equal is given no end for b and would read past it.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// UTF-8 text whose characters all fit in one byte, as those bytes; nothing for anything else.
// Only U+0000 to U+00FF: ASCII, or a lead byte C2 or C3 with one continuation byte.
std::optional<std::string> latin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
            continue;
        }
        // Also refuses a lead byte that ends the text, before the next byte is read.
        if ((byte != 0xC2 && byte != 0xC3) || i + 1 == utf8.size()) return std::nullopt;
        const auto next = static_cast<unsigned char>(utf8[++i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        // For é, the bytes C3 A9 give 0x03 << 6 = 0xC0, and with 0x29 that makes 0xE9.
        out.push_back(static_cast<char>(((byte & 0x03) << 6) | (next & 0x3F)));
    }
    return out;
}

}  // namespace

bool sendable_header_value(std::string_view value) {
    // The length is given because the literal starts with a NUL; without it the view would be
    // empty and the search would find nothing.
    return latin1(value).has_value() &&
           value.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

Result<RequestIdentity> make_request_identity(std::string origin, HeaderList headers) {
    const bool web = origin.starts_with("http://") || origin.starts_with("https://");
    // The origin must come back unchanged from both functions, since a different spelling would
    // never equal origin_of's result in later comparisons.
    if (!web || origin_of(origin) != origin || page_origin(origin) != origin)
        return make_error("not an http or https origin in its page form: \"" + origin + "\"");
    if (headers.empty()) return make_error("no header to add");
    if (headers.size() > kMaxIdentityHeaders)
        return make_error("more than " + std::to_string(kMaxIdentityHeaders) + " headers");
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const auto& [name, value] = headers[i];
        if (!token(name)) return make_error("not a header name: \"" + name + "\"");
        if (!sendable_header_value(value))
            return make_error("the value of " + name +
                              " is not one a page can send (a NUL, CR or LF, or a character past "
                              "U+00FF)");
        // Looks at earlier headers only, so each pair is compared once. With 16 headers that is at
        // most 120 comparisons.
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

bool concerns_identity(const RequestIdentity& identity, std::string_view uri,
                       std::string_view redirected_from) {
    // An address without an origin would otherwise equal the empty identity origin and count as a
    // match.
    if (identity.origin.empty()) return false;
    return origin_of(uri) == identity.origin ||
           (!redirected_from.empty() && origin_of(redirected_from) == identity.origin);
}

std::vector<HeaderEdit> identity_header_edits(const RequestIdentity& identity, std::string_view uri,
                                              const HeaderList& current, HeaderForm form) {
    const bool as_bytes = form == HeaderForm::bytes_read_as_latin1;
    std::vector<HeaderEdit> edits;
    if (identity.origin.empty()) return edits;
    const bool to_origin = origin_of(uri) == identity.origin;
    const auto identity_value = [&](std::string_view name) -> const std::string* {
        for (const auto& [own, value] : identity.headers)
            if (same_name(own, name)) return &value;
        return nullptr;
    };
    for (const auto& [name, value] : current) {
        const std::string* own = identity_value(name);
        // Elsewhere, a header with an identity name but another value is not the identity's, so it
        // goes on to the same re-encoding as the rest.
        if (own && (to_origin || value == *own)) continue;  // replaced or removed below
        if (!as_bytes) continue;
        const bool plain = std::all_of(value.begin(), value.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (plain) continue;
        // A value with a character past U+00FF has no such form and gets no edit.
        if (auto bytes = latin1(value)) edits.push_back({HeaderEdit::Kind::replace, name, *bytes});
    }
    for (const auto& [name, value] : identity.headers) {
        if (to_origin) {
            // Values that passed make_request_identity do convert; value_or covers an identity
            // built without it.
            edits.push_back({HeaderEdit::Kind::replace, name,
                             as_bytes ? latin1(value).value_or(value) : value});
            continue;
        }
        // Both sides are compared as UTF-8, before any conversion. If the identity holds "a" and
        // the request holds "b" under that name, nothing is removed.
        for (const auto& [held, held_value] : current)
            if (same_name(held, name) && held_value == value)
                edits.push_back({HeaderEdit::Kind::remove, name, {}});
    }
    return edits;
}

}  // namespace sorvik::shell
