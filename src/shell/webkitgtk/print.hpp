// Printing on WebKitGTK: the system's print dialog (GTK's, through WebKit's print operation) for
// the platform's pages, from the page's window.print() and from Ctrl+P; nothing for any other
// page (print_rule.hpp).
#pragma once

#include <string>

#include <webkit2/webkit2.h>

namespace sorvik::shell::gtk {

// Main thread. From now on window.print() in a platform page opens the print dialog over the
// window (WebKit's own handling), and so does Ctrl+P that the page leaves alone (WebKit raises
// nothing for the key itself); elsewhere both do nothing, with one line for a page's print().
void print_platform_pages(WebKitWebView* view, std::string platform_origin);

}  // namespace sorvik::shell::gtk
