// The desktop's default browser, as GIO finds it (the handler of https addresses), for what the
// window hands over: the page shown, when the learner asks for it outside.
#pragma once

#include <string>

#include <gtk/gtk.h>

namespace sorvik::shell::gtk {

// Main thread. Hands `address` to the browser on the display of `near` and prints one line once
// the desktop has answered: the page opened, or why it was not.
void open_in_desktop_browser(GtkWidget* near, std::string address);

}  // namespace sorvik::shell::gtk
