/*
 * Builds a one-line name for the running system from the first os-release file that can be read.
 * The text is split into lines, each key is checked and its value unquoted by shell rules, and the
 * resulting map supplies NAME and VERSION_ID for the label. A line that breaks the rules is
 * skipped without spoiling the others, and missing fields still leave a usable label.
 */
#include "platform/linux/os_release.hpp"

#include <optional>

#include "platform/platform.hpp"
#include "text/unicode_text.hpp"
#include "whole_file.hpp"

namespace sorvik::platform::linux_os {
namespace {

bool valid_key(std::string_view key) {
    if (key.empty() || (key[0] >= '0' && key[0] <= '9')) return false;
    for (const char c : key) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The value after '=' as the shell would read it in an assignment: quoted parts joined with the
// unquoted ones. Nothing for an unterminated quote or trailing words the shell would run as a
// command.
std::optional<std::string> unquote(std::string_view raw) {
    std::string value;
    std::size_t i = 0;
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '\'') {
            const std::size_t end = raw.find('\'', i + 1);
            if (end == std::string_view::npos) return std::nullopt;
            value.append(raw.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == '"') {
            ++i;
            for (;; ++i) {
                if (i >= raw.size()) return std::nullopt;
                if (raw[i] == '"') break;
                // Inside double quotes a backslash escapes only these; elsewhere it stays.
                if (raw[i] == '\\' && i + 1 < raw.size() &&
                    std::string_view("$`\"\\").find(raw[i + 1]) != std::string_view::npos) {
                    // Stepping past the backslash here makes the push below take the escaped
                    // character, so \" adds a quote instead of ending the string.
                    ++i;
                }
                value.push_back(raw[i]);
            }
            ++i;
        } else if (c == '\\') {
            if (i + 1 < raw.size()) value.push_back(raw[i + 1]);
            // A backslash that ends the line adds nothing and moves i past the end, which stops
            // the loop.
            i += 2;
        } else if (is_blank(c)) {
            while (i < raw.size() && is_blank(raw[i])) ++i;
            // Unquoted, Debian # note gives Debian, while Debian Linux gives nothing; trailing
            // blanks, a carriage return included, are accepted.
            if (i < raw.size() && raw[i] != '#') return std::nullopt;
            break;
        } else {
            value.push_back(c);
            ++i;
        }
    }
    return value;
}

}  // namespace

std::map<std::string, std::string> parse_os_release(std::string_view text) {
    std::map<std::string, std::string> fields;
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // The last line may lack a newline; npos + 1 would wrap to 0, remove nothing and loop
        // forever.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);

        while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, equals);
        if (!valid_key(key)) continue;
        // A repeated key takes its last valid value, since a malformed one leaves the earlier
        // entry alone.
        if (auto value = unquote(line.substr(equals + 1))) fields[std::string(key)] = *value;
    }
    return fields;
}

std::string os_label_from(std::span<const std::filesystem::path> candidates) {
    std::map<std::string, std::string> fields;
    for (const auto& candidate : candidates) {
        if (auto text = read_whole_file(candidate)) {
            fields = parse_os_release(*text);
            // The first file read settles the matter, even if it lacks NAME; fields are not merged
            // across candidates.
            break;
        }
    }
    const auto name = fields.find("NAME");
    const auto version = fields.find("VERSION_ID");
    std::string label =
        name != fields.end() && !name->second.empty() ? name->second : std::string("Unknown");
    // The space is added even without a VERSION_ID, so with no fields at all the label is
    // "Unknown" and a trailing space.
    label.push_back(' ');
    if (version != fields.end()) label.append(version->second);
    return to_well_formed_utf8(label);
}

}  // namespace sorvik::platform::linux_os

namespace sorvik::platform {

std::string os_label() {
    static const std::filesystem::path kCandidates[] = {"/etc/os-release", "/usr/lib/os-release"};
    return linux_os::os_label_from(kCandidates);
}

}  // namespace sorvik::platform
