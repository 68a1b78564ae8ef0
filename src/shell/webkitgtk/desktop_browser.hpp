// The desktop's default program for an address's scheme, as GIO finds it (the browser for https,
// the mail program for mailto:), for what the window hands over: the page shown when the learner
// asks for it outside, and a page's new window to another site.
#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>

namespace sorvik::shell::gtk {

// Main thread. Hands `address` to the desktop on the display of `near`; `answered` runs on the
// main thread once the desktop has answered, with null when the program started, else why not.
void hand_to_desktop(GtkWidget* near, std::string address,
                     std::function<void(const std::string& address, const char* error)> answered);

// The page shown, to the desktop's browser, with one line once the desktop has answered: the page
// opened, or why it was not.
void open_in_desktop_browser(GtkWidget* near, std::string address);

}  // namespace sorvik::shell::gtk
