#include "shell/new_window_rule.hpp"

#include <algorithm>
#include <cctype>

#include "shell/origin.hpp"
#include "text/unicode_text.hpp"

namespace sorvik::shell {
namespace {

// A printed address or reason is cut to this many bytes: enough for any page of the platform, and
// a page cannot flood the log with one.
constexpr std::size_t kMaxPrinted = 200;
// A refusal names at most this much of the scheme.
constexpr std::size_t kMaxPrintedScheme = 32;

// The scheme in lower case when the address starts with one ("scheme:" with a letter first, then
// letters, digits, "+", "-" or "."); empty otherwise, as for a relative address.
std::string address_scheme(std::string_view uri) {
    const auto colon = uri.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(uri[i]);
        const bool letter = std::isalpha(c) != 0;
        if (!(letter || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'))))
            return {};
        scheme.push_back(static_cast<char>(std::tolower(c)));
    }
    return scheme;
}

// Engines hand over addresses already parsed and escaped: a space or a control character means
// something passed for an address that no engine would have made.
bool is_engine_parsed(std::string_view uri) {
    return std::none_of(uri.begin(), uri.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

bool is_web_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https";
}

// Well-formed, no control characters, at most kMaxPrinted bytes.
std::string printable_text(std::string_view text) {
    std::string out = to_well_formed_utf8(text);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    if (out.size() > kMaxPrinted) {
        std::size_t cut = kMaxPrinted;
        // Back to the start of a character.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
        out += "…";
    }
    return out;
}

// The address as a line may show it: no user info, query or fragment, printable, bounded.
std::string address_for_line(std::string_view uri) {
    std::string_view head = uri.substr(0, uri.find_first_of("?#"));
    std::string out;
    if (const auto authority = head.find("://"); authority != std::string_view::npos) {
        const std::string_view scheme = head.substr(0, authority + 3);
        std::string_view rest = head.substr(authority + 3);
        const auto path = rest.find('/');
        const std::string_view host_part = rest.substr(0, path);
        if (const auto at = host_part.rfind('@'); at != std::string_view::npos)
            rest.remove_prefix(at + 1);
        out = std::string(scheme) + std::string(rest);
    } else {
        out = std::string(head);
    }
    return printable_text(out);
}

std::string new_window_refusal(std::string_view uri) {
    const std::string scheme = address_scheme(uri);
    if (scheme.empty()) return "the window does not open addresses without a scheme";
    if (!is_engine_parsed(uri) || is_web_scheme(scheme) || scheme == "mailto")
        return "the window does not open malformed addresses";
    return "the window does not open " + scheme.substr(0, kMaxPrintedScheme) + " addresses";
}

}  // namespace

NewWindowTarget new_window_target(std::string_view uri, std::string_view local_origin,
                                  std::string_view platform_origin) {
    const std::string scheme = address_scheme(uri);
    if (scheme.empty() || !is_engine_parsed(uri)) return NewWindowTarget::Nowhere;
    if (scheme == "mailto") return NewWindowTarget::MailProgram;
    // An origin only where the host follows the scheme at once: "https:/x://host" names none.
    if (uri.substr(scheme.size(), 3) != "://") return NewWindowTarget::Nowhere;
    const std::string origin = origin_of(uri);
    if (origin.empty()) return NewWindowTarget::Nowhere;
    if (origin == origin_of(local_origin) || origin == origin_of(platform_origin))
        return NewWindowTarget::MainWindow;
    if (is_web_scheme(scheme)) return NewWindowTarget::Browser;
    return NewWindowTarget::Nowhere;
}

std::string new_window_line(NewWindowTarget target, std::string_view uri) {
    switch (target) {
        case NewWindowTarget::MainWindow:
            return {};
        case NewWindowTarget::Browser:
            return "New window opened in the browser: " + address_for_line(uri);
        case NewWindowTarget::MailProgram:
            return "New window opened in the mail program: " + address_for_line(uri);
        case NewWindowTarget::Nowhere:
            break;
    }
    return "New window refused: " + new_window_refusal(uri);
}

std::string new_window_failure_line(NewWindowTarget target, std::string_view uri,
                                    std::string_view reason) {
    const std::string_view program =
        target == NewWindowTarget::MailProgram ? "the mail program" : "the browser";
    return "New window not opened in " + std::string(program) + ": " + address_for_line(uri) +
           " (" + printable_text(reason) + ")";
}

}  // namespace sorvik::shell
