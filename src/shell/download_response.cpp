/*
 * Decides between saving and showing a response: a type the engine cannot show settles it at once,
 * otherwise the first word of the header value does.
 */
#include "shell/download_response.hpp"

#include <algorithm>

namespace sorvik::shell {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t'; }

// A token's characters (RFC 9110): what a disposition type may be made of.
bool is_token_char(char c) {
    if (c >= 'a' && c <= 'z') return true;
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= '0' && c <= '9') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

bool response_is_download(bool engine_shows_type, std::string_view content_disposition) {
    if (!engine_shows_type) return true;
    // Without a ';' `find` gives npos and `substr` keeps the whole value; "attachment;
    // filename=a.pdf" gives "attachment".
    std::string_view type = content_disposition.substr(0, content_disposition.find(';'));
    while (!type.empty() && is_space(type.front())) type.remove_prefix(1);
    while (!type.empty() && is_space(type.back())) type.remove_suffix(1);
    // '=' is no token character, so "filename=notes.pdf" ends here and is shown.
    if (type.empty() || !std::all_of(type.begin(), type.end(), is_token_char)) return false;
    constexpr std::string_view kInline = "inline";
    const bool is_inline =
        type.size() == kInline.size() &&
        std::equal(type.begin(), type.end(), kInline.begin(), [](char a, char b) {
            // Only the header's side is lowered, so "INLINE" matches too.
            return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
        });
    return !is_inline;
}

}  // namespace sorvik::shell
