#include "shell/open_in_browser.hpp"

#include <algorithm>
#include <array>

#include "shell/load_failure.hpp"
#include "shell/origin.hpp"
#include "text/unicode_text.hpp"

namespace sorvik::shell {
namespace {

// The keys the program adds to every platform address it opens, to be known as the client.
constexpr std::array<std::string_view, 5> kClientKeys = {"app", "token", "device_id", "device_type",
                                                         "app_signature"};

// An address as an engine hands it over is parsed and escaped: a space or a control character
// means something that no engine made.
bool is_address_as_engines_make_it(std::string_view uri) {
    return std::none_of(uri.begin(), uri.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

int query_hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A query key as the server reads it: "%5F" is "_", "+" a space.
std::string decoded_key(std::string_view key) {
    std::string out;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (key[i] == '+') {
            out.push_back(' ');
        } else if (key[i] == '%' && i + 2 < key.size() && query_hex_digit(key[i + 1]) >= 0 &&
                   query_hex_digit(key[i + 2]) >= 0) {
            out.push_back(
                static_cast<char>(query_hex_digit(key[i + 1]) * 16 + query_hex_digit(key[i + 2])));
            i += 2;
        } else {
            out.push_back(key[i]);
        }
    }
    return out;
}

bool is_client_key(std::string_view parameter) {
    const std::string key = decoded_key(parameter.substr(0, parameter.find('=')));
    return std::find(kClientKeys.begin(), kClientKeys.end(), key) != kClientKeys.end();
}

// The query without the client's keys, in its order and spelling; empty when nothing is left.
std::string query_without_client_keys(std::string_view query) {
    std::string out;
    while (!query.empty()) {
        const auto end = query.find('&');
        const std::string_view parameter = query.substr(0, end);
        if (!parameter.empty() && !is_client_key(parameter)) {
            if (!out.empty()) out.push_back('&');
            out.append(parameter);
        }
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return out;
}

// The path of an address with an authority: from the first "/" after it up to the query or
// fragment; empty when there is none.
std::string_view path_of(std::string_view uri) {
    const auto authority = uri.find("://");
    if (authority == std::string_view::npos) return {};
    const std::string_view rest = uri.substr(authority + 3);
    const auto end = rest.find_first_of("?#");
    const std::string_view head = rest.substr(0, end);
    const auto slash = head.find('/');
    return slash == std::string_view::npos ? std::string_view() : head.substr(slash);
}

// The system's reason as a line shows it: well-formed, printable, bounded.
std::string printable_reason(std::string_view reason) {
    constexpr std::size_t kMaxReason = 200;
    std::string out = to_well_formed_utf8(reason.substr(0, kMaxReason));
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    // Each replaced byte grew to three: cut again, at the start of a character.
    if (out.size() > kMaxReason) {
        std::size_t cut = kMaxReason;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

}  // namespace

bool is_open_in_browser_request(std::string_view uri, std::string_view local_origin) {
    const std::string origin = origin_of(uri);
    return !origin.empty() && origin == page_origin(local_origin) &&
           path_of(uri) == kOpenInBrowserPath;
}

std::optional<std::string> address_for_browser(std::string_view shown_uri, bool user_gesture,
                                               std::string_view platform_origin) {
    if (!user_gesture || !is_address_as_engines_make_it(shown_uri)) return std::nullopt;
    const std::string origin = origin_of(shown_uri);
    if (origin.empty() || origin != origin_of(platform_origin)) return std::nullopt;

    const auto fragment_at = shown_uri.find('#');
    const std::string_view fragment =
        fragment_at == std::string_view::npos ? std::string_view() : shown_uri.substr(fragment_at);
    const std::string_view before_fragment = shown_uri.substr(0, fragment_at);
    const auto query_at = before_fragment.find('?');
    const std::string query = query_at == std::string_view::npos
                                  ? std::string()
                                  : query_without_client_keys(before_fragment.substr(query_at + 1));

    // The origin as the engine parsed it stands for the scheme and host: user info never travels.
    std::string address = origin + std::string(path_of(shown_uri));
    if (path_of(shown_uri).empty()) address.push_back('/');
    if (!query.empty()) address += "?" + query;
    address.append(fragment);
    return address;
}

std::string opened_in_browser_line(std::string_view uri) {
    return "Page opened in the browser: " + shown_address(uri);
}

std::string not_opened_in_browser_line(std::string_view uri, std::string_view reason) {
    return "Page not opened in the browser: " + shown_address(uri) + " (" +
           printable_reason(reason) + ")";
}

std::string open_in_browser_ignored_line(std::string_view shown_uri, bool user_gesture) {
    if (!user_gesture) return "Open in browser ignored: no click or key asked for it";
    return "Open in browser ignored: the window shows no page of the platform (" +
           shown_address(shown_uri) + ")";
}

}  // namespace sorvik::shell
