/*
 * Turns what a page suggests for a download into one plain file name, then finds a path for it
 * that is not taken. The name comes from the suggestion, else from the address, else from a fixed
 * word with an extension chosen by MIME type. Text is made well-formed UTF-8 before any step that
 * walks it by character, since those steps trust lead bytes. Splitting into stem and extension
 * serves both shortening and numbering, so the extension survives either.
 */
#include "shell/download_name.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "text/unicode_text.hpp"

namespace sorvik::shell {
namespace {

// A suggestion longer than this keeps its first and last halves: enough for any name that can
// survive the cut, with its extension, and every step below stays linear in a bounded input.
constexpr std::size_t kMaxInputBytes = 4096;
// Counted without the dot. A longer tail is taken as part of the stem.
constexpr std::size_t kMaxExtensionBytes = 16;
constexpr std::string_view kFallbackName = "download";
constexpr std::string_view kReplacement = "_";

// The result views either `text` or `keep`, so both must outlive it. The cut can fall inside a
// character, which is why the caller repairs the UTF-8 afterwards and not before.
std::string_view bounded(std::string_view text, std::string& keep) {
    if (text.size() <= kMaxInputBytes) return text;
    keep.assign(text.substr(0, kMaxInputBytes / 2));
    keep.append(text.substr(text.size() - kMaxInputBytes / 2));
    return keep;
}

// The length of the UTF-8 sequence that starts with `lead`, in well-formed text.
std::size_t sequence_length(unsigned char lead) {
    // A continuation byte would be counted as a lead of two here; only well-formed input rules
    // that out.
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

// Masks off each byte's marker bits and joins the rest: E2 80 AE gives 0x2 << 12 | 0 << 6 | 0x2E =
// U+202E, one of the direction marks refused below.
char32_t code_point(std::string_view sequence) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
    switch (sequence.size()) {
        case 1:
            return byte(0);
        case 2:
            return (char32_t{byte(0)} & 0x1F) << 6 | (byte(1) & 0x3F);
        case 3:
            return (char32_t{byte(0)} & 0x0F) << 12 | (char32_t{byte(1)} & 0x3F) << 6 |
                   (byte(2) & 0x3F);
        default:
            return (char32_t{byte(0)} & 0x07) << 18 | (char32_t{byte(1)} & 0x3F) << 12 |
                   (char32_t{byte(2)} & 0x3F) << 6 | (byte(3) & 0x3F);
    }
}

// Both slashes are refused, so a name cannot add a folder level: "../a" becomes ".._a" here and
// "_a" once its leading dots are trimmed.
bool refused_in_a_name(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;  // control characters
    switch (c) {
        case '/': case '\\': case '<': case '>': case ':': case '"': case '|': case '?': case '*':
            return true;
        default:
            break;
    }
    // Marks that change the direction of the text around them, and the line and paragraph
    // separators, which would break the one line a download prints.
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

// Every refused character of well-formed text replaced by an underscore.
std::string replace_refused(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length =
            std::min(sequence_length(static_cast<unsigned char>(text[i])), text.size() - i);
        const std::string_view sequence = text.substr(i, length);
        out.append(refused_in_a_name(code_point(sequence)) ? kReplacement : sequence);
        i += length;
    }
    return out;
}

// Without leading dots and white space, and without trailing dots and white space (Windows drops
// trailing dots and spaces itself, so "notes.pdf." would not keep its name there).
std::string_view trim_name(std::string_view name) {
    // Removing dots can uncover white space and the other way round, so it repeats until a round
    // changes nothing: ". .a" goes to " .a", then to "a". Each further round works on a shorter
    // view, so the loop ends.
    while (true) {
        const std::string_view trimmed = trim_unicode_whitespace(name);
        const std::size_t first = trimmed.find_first_not_of('.');
        if (first == std::string_view::npos) return {};
        const std::size_t last = trimmed.find_last_not_of('.');
        const std::string_view stripped = trimmed.substr(first, last - first + 1);
        if (stripped.size() == name.size()) return name;
        name = stripped;
    }
}

char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only `text` is folded, and only its ASCII letters; `upper` must already be in capitals or
// nothing matches.
bool equals_upper(std::string_view text, std::string_view upper) {
    return text.size() == upper.size() &&
           std::equal(text.begin(), text.end(), upper.begin(),
                      [](char a, char b) { return ascii_upper(a) == b; });
}

// Windows keeps these names for devices, whatever the extension ("nul.txt" is the device too).
bool reserved_on_windows(std::string_view name) {
    // Without a dot the whole name is the base. Spaces before the dot do not count either, so "con
    // .txt" is caught as CON.
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (equals_upper(base, device)) return true;
    if (base.size() < 4) return false;
    const std::string_view prefix = base.substr(0, 3);
    if (!equals_upper(prefix, "COM") && !equals_upper(prefix, "LPT")) return false;
    const std::string_view number = base.substr(3);
    // The superscript digits take two bytes each in UTF-8, so they are compared as strings and not
    // as one char.
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') ||
           number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";  // ¹ ² ³
}

// The start of the last character of well-formed `text` that begins at or before `limit`.
std::size_t character_boundary(std::string_view text, std::size_t limit) {
    // This also keeps text[limit] below inside the text. For the bytes C3 A9 and a limit of 1, the
    // loop steps back from A9 to 0 rather than split the character.
    if (limit >= text.size()) return text.size();
    while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
    return limit;
}

// The stem alone pays for the cut: with ".pdf" it may keep the bound less four bytes, or a little
// less where a character would be split.
std::string cut_to_bound(std::string_view name) {
    if (name.size() <= kMaxDownloadNameBytes) return std::string(name);
    const NameParts parts = split_download_name(name);
    const std::size_t room = kMaxDownloadNameBytes - parts.extension.size();
    std::string cut(parts.stem.substr(0, character_boundary(parts.stem, room)));
    cut.append(parts.extension);
    return cut;
}

// The last segment of an address's path, percent-decoded: "notes.pdf" from
// "https://learn.example/files/notes.pdf?token=...". Empty for addresses without a path of
// segments (data:, javascript:, mailto:).
std::string last_path_segment(std::string_view address) {
    // The query and fragment go first, since a slash inside them would mislead the search for the
    // last segment.
    address = address.substr(0, address.find_first_of("?#"));
    const std::size_t authority = address.find("://");
    if (authority == std::string_view::npos) return {};
    // The search starts after "://", so an address that is only a host gives nothing rather than
    // the host as a name.
    const std::size_t path = address.find('/', authority + 3);
    if (path == std::string_view::npos) return {};
    std::string_view segment = address.substr(address.rfind('/') + 1);
    // The end is kept because the extension sits there.
    if (segment.size() > kMaxInputBytes) segment = segment.substr(segment.size() - kMaxInputBytes);

    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string decoded;
    decoded.reserve(segment.size());
    for (std::size_t i = 0; i < segment.size(); ++i) {
        // An incomplete or non-hex escape stays as written, so "100%" is unchanged, while "%20"
        // gives 2 * 16 + 0 = 32, a space. The result is decoded once and can hold arbitrary bytes,
        // slashes included; the caller repairs and replaces them.
        if (segment[i] == '%' && i + 2 < segment.size() && hex(segment[i + 1]) >= 0 &&
            hex(segment[i + 2]) >= 0) {
            decoded.push_back(static_cast<char>(hex(segment[i + 1]) * 16 + hex(segment[i + 2])));
            i += 2;
        } else {
            decoded.push_back(segment[i]);
        }
    }
    return decoded;
}

std::string_view extension_for(std::string_view mime_type) {
    // Parameters are dropped: "text/html; charset=utf-8" is looked up as "text/html".
    mime_type = mime_type.substr(0, mime_type.find(';'));
    while (!mime_type.empty() && (mime_type.back() == ' ' || mime_type.back() == '\t'))
        mime_type.remove_suffix(1);
    while (!mime_type.empty() && (mime_type.front() == ' ' || mime_type.front() == '\t'))
        mime_type.remove_prefix(1);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kKnown{{
        {"application/pdf", ".pdf"},
        {"application/zip", ".zip"},
        {"application/json", ".json"},
        {"application/msword", ".doc"},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", ".docx"},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ".xlsx"},
        {"application/vnd.openxmlformats-officedocument.presentationml.presentation", ".pptx"},
        {"application/vnd.ms-excel", ".xls"},
        {"application/vnd.ms-powerpoint", ".ppt"},
        {"application/epub+zip", ".epub"},
        {"text/plain", ".txt"},
        {"text/csv", ".csv"},
        {"text/html", ".html"},
        {"image/png", ".png"},
        {"image/jpeg", ".jpg"},
        {"image/gif", ".gif"},
        {"image/svg+xml", ".svg"},
        {"audio/mpeg", ".mp3"},
        {"video/mp4", ".mp4"},
        {"video/webm", ".webm"},
    }};
    for (const auto& [type, extension] : kKnown) {
        // equals_upper wants capitals on its right side, and the table is in lower case.
        std::string upper(type);
        std::transform(upper.begin(), upper.end(), upper.begin(), ascii_upper);
        if (equals_upper(mime_type, upper)) return extension;
    }
    return {};
}

}  // namespace

// Both parts are views into `name`, and stem followed by extension always gives `name` back.
NameParts split_download_name(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // A dot at the very start marks no extension: ".profile" is all stem.
    if (dot == std::string_view::npos || dot == 0) return {name, {}};
    const std::string_view extension = name.substr(dot);
    // A lone final dot or a tail with a space is no extension either, so "Mr. Smith" stays whole.
    if (extension.size() - 1 > kMaxExtensionBytes || extension.size() == 1 ||
        extension.find(' ') != std::string_view::npos)
        return {name, {}};
    // "archive.tar.gz" takes its copy number as "archive (1).tar.gz".
    const std::string_view stem = name.substr(0, dot);
    constexpr std::string_view kTar = ".tar";
    if (stem.size() > kTar.size() && equals_upper(stem.substr(stem.size() - kTar.size()), ".TAR"))
        return {stem.substr(0, stem.size() - kTar.size()), name.substr(dot - kTar.size())};
    return {stem, extension};
}

std::string safe_download_name(std::string_view suggested, std::string_view address,
                               std::string_view mime_type) {
    std::string keep;
    std::string chosen = to_well_formed_utf8(bounded(suggested, keep));
    // The suggestion is tested as trimmed, so one of only dots or spaces also gives way to the
    // address.
    if (trim_name(chosen).empty()) chosen = to_well_formed_utf8(last_path_segment(address));

    // Replacing comes before trimming, so characters turned into underscores stay in the name
    // while the dots and spaces around them go.
    std::string name(trim_name(replace_refused(chosen)));
    if (reserved_on_windows(name)) name = std::string(kReplacement) + name;
    // The cut can leave a space or dot at the end of a name without an extension, so it is trimmed
    // again.
    name = trim_name(cut_to_bound(name));
    // The MIME type counts only here; a name that merely lacks an extension is not given one.
    if (name.empty()) return std::string(kFallbackName) + std::string(extension_for(mime_type));
    return name;
}

Result<std::filesystem::path> unique_download_path(const std::filesystem::path& folder,
                                                   std::string_view name,
                                                   const PathTaken& taken) {
    const NameParts parts = split_download_name(name);
    // Copy 0 is the plain name, and the last number is tried too: "a.pdf", "a (1).pdf", and so on
    // up to kMaxDownloadCopies.
    for (int copy = 0; copy <= kMaxDownloadCopies; ++copy) {
        std::string candidate(parts.stem);
        if (copy > 0) candidate += " (" + std::to_string(copy) + ")";
        candidate.append(parts.extension);
        std::filesystem::path path = folder / path_from_utf8(candidate);
        if (!taken(path)) return path;
    }
    return make_error("every name for " + std::string(name) + " is taken, up to " +
                      std::string(parts.stem) + " (" + std::to_string(kMaxDownloadCopies) + ")" +
                      std::string(parts.extension));
}

std::filesystem::path path_from_utf8(std::string_view text) {
    // A u8string tells the path that its bytes are UTF-8; a plain string would be read in the
    // system's code page on Windows.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace sorvik::shell
