// Why the top frame's load of a new document ended without one, as every engine reports it in its
// own codes and the program sees it here; and which of those failures the learner is told of with
// the program's own notice page instead of the engine's text. Each backend maps its engine's codes
// onto these kinds (src/shell/<engine>/load_failure_codes.*); the decision is made once, here.
#pragma once

#include <string>
#include <string_view>

namespace sorvik::shell {

enum class LoadFailure {
    ConnectionRefused,     // nothing took the connection at that host and port
    ConnectionReset,       // the connection broke off before the document came
    HostNotFound,          // the name did not resolve
    TimedOut,              // no answer in time
    Offline,               // this machine has no network to reach anything through
    Unreachable,           // the network failed otherwise: no route, a proxy, a broken handshake
    UntrustedCertificate,  // the site's certificate is not trusted; the load never goes past it
    Cancelled,             // stopped on purpose: by the learner, the page, the program, or a newer load
    Withheld,              // not for the window: refused by the navigation rule, handed to a
                           // download, or of a kind the engine does not show
    Other,                 // anything else, the engine's page for it stands
};

// Whether the window shows the program's notice for it: a failure of the network or an untrusted
// certificate, which the learner can do something about (wait, reconnect, try again). A load
// stopped or withheld on purpose showed nothing new, and the page shown stays.
bool shows_unreachable_notice(LoadFailure failure);

// "connection refused", "certificate not trusted", ...: as a line on standard output says it.
std::string_view load_failure_text(LoadFailure failure);

// The address as a line or the notice shows it: without user info, query or fragment (which may
// carry a credential or a token), well-formed, printable, bounded.
std::string shown_address(std::string_view uri);

// The line printed for a failure that gets the notice:
// "Page not loaded (connection refused): http://127.0.0.1:8000/course".
std::string load_failure_line(LoadFailure failure, std::string_view uri);

}  // namespace sorvik::shell
