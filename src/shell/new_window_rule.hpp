// Where an address goes when a page asks for a new window (a link with target="_blank",
// window.open): the client has one window, so the platform's own pages and the program's pages
// open in it, other sites in the desktop's browser, mail addresses in the mail program, and any
// other kind of address nowhere. Decided once for every engine; each backend only carries it out.
#pragma once

#include <string>
#include <string_view>

namespace sorvik::shell {

enum class NewWindowTarget {
    MainWindow,   // the platform origin or the program's own origin
    Browser,      // any other http or https site
    MailProgram,  // mailto:
    Nowhere,      // file:, data:, javascript:, blob:, about:, custom schemes, no scheme
};

// `local_origin` and `platform_origin` as configured ("sorvik://localhost",
// "https://learn.example"); both are compared in the form location.origin takes.
NewWindowTarget new_window_target(std::string_view uri, std::string_view local_origin,
                                  std::string_view platform_origin);

// The line printed for an address that leaves the window or goes nowhere; empty for one that opens
// in the main window. The address is printed without its user info, query and fragment, which may
// carry a credential or a token, and bounded in length.
std::string new_window_line(NewWindowTarget target, std::string_view uri);

// The line printed instead when the desktop had no program to take a Browser or MailProgram
// address, with the system's reason (printable, bounded).
std::string new_window_failure_line(NewWindowTarget target, std::string_view uri,
                                    std::string_view reason);

}  // namespace sorvik::shell
