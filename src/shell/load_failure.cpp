/*
 * Puts a failed page load into words and decides whether the learner gets the notice page. The
 * printed line joins the failure's text with the address, which first loses its query, fragment
 * and user info and then has its bytes cleaned and its length bounded. The functions keep no
 * state, so they can be called in any order.
 */
#include "shell/load_failure.hpp"

#include "text/unicode_text.hpp"

namespace sorvik::shell {
namespace {

// An address is cut to this many bytes: enough for any page of the platform, and no page can
// flood the log or the notice with one.
constexpr std::size_t kMaxShown = 200;

// The text is made well-formed first, because the cut below relies on valid UTF-8. Replacing a
// control byte by '?' keeps the length, and bytes of 0x80 and above pass unchanged, so multi-byte
// characters stay whole.
std::string printable(std::string_view text) {
    std::string out = to_well_formed_utf8(text);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    if (out.size() > kMaxShown) {
        // `out[cut]` is the first byte dropped. If a three-byte character fills bytes 199 to 201,
        // byte 200 is a continuation byte, so the cut moves back to 199 and the whole character
        // goes.
        std::size_t cut = kMaxShown;
        // Back to the start of a character.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
        out += "…";
    }
    return out;
}

}  // namespace

bool shows_unreachable_notice(LoadFailure failure) {
    switch (failure) {
        case LoadFailure::ConnectionRefused:
        case LoadFailure::ConnectionReset:
        case LoadFailure::HostNotFound:
        case LoadFailure::TimedOut:
        case LoadFailure::Offline:
        case LoadFailure::Unreachable:
        case LoadFailure::UntrustedCertificate:
            return true;
        case LoadFailure::Cancelled:
        case LoadFailure::Withheld:
        case LoadFailure::Other:
            break;
    }
    return false;
}

std::string_view load_failure_text(LoadFailure failure) {
    switch (failure) {
        case LoadFailure::ConnectionRefused:
            return "connection refused";
        case LoadFailure::ConnectionReset:
            return "connection reset";
        case LoadFailure::HostNotFound:
            return "host not found";
        case LoadFailure::TimedOut:
            return "timed out";
        case LoadFailure::Offline:
            return "offline";
        case LoadFailure::Unreachable:
            return "network unreachable";
        case LoadFailure::UntrustedCertificate:
            return "certificate not trusted";
        case LoadFailure::Cancelled:
            return "cancelled";
        case LoadFailure::Withheld:
            return "not for the window";
        case LoadFailure::Other:
            break;
    }
    return "failed";
}

std::string shown_address(std::string_view uri) {
    std::string_view head = uri.substr(0, uri.find_first_of("?#"));
    const auto authority = head.find("://");
    if (authority == std::string_view::npos) return printable(head);
    std::string_view rest = head.substr(authority + 3);
    const std::string_view host_part = rest.substr(0, rest.find('/'));
    if (const auto at = host_part.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    return printable(std::string(head.substr(0, authority + 3)) + std::string(rest));
}

std::string load_failure_line(LoadFailure failure, std::string_view uri) {
    return "Page not loaded (" + std::string(load_failure_text(failure)) + "): " + shown_address(uri);
}

}  // namespace sorvik::shell
