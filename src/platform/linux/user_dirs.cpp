/*
 * Scans the text line by line and keeps the folder from the latest line that parses for the key.
 * Each line goes through folder_of_line, which checks key, equals sign and opening quote in turn,
 * unescapes the value, then resolves it against the home folder. A line that fails a step yields
 * nothing and leaves the earlier find in place.
 */
#include "platform/linux/user_dirs.hpp"

namespace sorvik::platform::linux_os {
namespace {

std::string_view skip_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// The folder one line names for `key`, or nothing for any other or a malformed line. The value
// is "$HOME", "$HOME/...", or an absolute path, in double quotes.
std::optional<std::string> folder_of_line(std::string_view line, std::string_view key,
                                          std::string_view home) {
    line = skip_blanks(line);
    // This is only a prefix test: for XDG_DOWNLOAD_DIR, a line starting XDG_DOWNLOAD_DIRS passes
    // here and is turned away by the equals-sign check below.
    if (line.substr(0, key.size()) != key) return std::nullopt;
    line = skip_blanks(line.substr(key.size()));
    if (line.empty() || line.front() != '=') return std::nullopt;
    line = skip_blanks(line.substr(1));
    if (line.empty() || line.front() != '"') return std::nullopt;
    line.remove_prefix(1);

    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            closed = true;
            break;
        }
        // The escaped character is taken as it is, so \" adds a quote to the value instead of
        // ending it.
        if (c == '\\' && i + 1 < line.size()) {
            value.push_back(line[++i]);
            continue;
        }
        value.push_back(c);
    }
    if (!closed) return std::nullopt;

    constexpr std::string_view kHome = "$HOME";
    std::string folder;
    if (std::string_view(value).substr(0, kHome.size()) == kHome) {
        const std::string_view rest = std::string_view(value).substr(kHome.size());
        if (!rest.empty() && rest.front() != '/') return std::nullopt;  // "$HOMEWORK"
        folder = std::string(home) + std::string(rest);
    } else if (!value.empty() && value.front() == '/') {
        folder = value;
    } else {
        return std::nullopt;
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

std::optional<std::string> user_dir_from(std::string_view text, std::string_view key,
                                         std::string_view home) {
    std::optional<std::string> found;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a newline must empty the text here, since npos + 1 wraps to 0 and
        // the loop would never end.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (auto folder = folder_of_line(line, key, home)) found = std::move(folder);
    }
    // Trimmed as the folder was, so that home "/home/a/" and the value "$HOME/" both compare as
    // "/home/a".
    std::string_view home_itself = home;
    while (home_itself.size() > 1 && home_itself.back() == '/') home_itself.remove_suffix(1);
    if (found && *found == home_itself) return std::nullopt;
    return found;
}

}  // namespace sorvik::platform::linux_os
