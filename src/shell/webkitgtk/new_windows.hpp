// Links and scripts that ask for a new window (target="_blank", window.open) in the one window the
// client has: where each address goes is new_window_target's (new_window_rule.hpp); this file
// carries it out with what the desktop offers. No second view is ever made.
#pragma once

#include <string>

#include <webkit2/webkit2.h>

namespace sorvik::shell::gtk {

// Main thread. From now on the view's requests for a new window load the platform's and the
// program's pages in `view` itself (where the navigation rule still decides what is shown), hand
// other sites and mail addresses to the desktop's default program for them (GIO), and drop every
// other address; one line for each that leaves the window or goes nowhere.
void open_new_windows_here(WebKitWebView* view, std::string platform_origin);

}  // namespace sorvik::shell::gtk
