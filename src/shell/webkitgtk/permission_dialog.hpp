// The question a page's permission request puts to the learner: a GTK message dialog over the
// window, modal to it but not to the program (the event loop runs on while it is open), with
// "Don't allow" and "Allow", and "Open in browser" where the prompt offers it.
#pragma once

#include <functional>

#include <gtk/gtk.h>

#include "shell/permission_questions.hpp"
#include "shell/permission_rule.hpp"

namespace sorvik::shell::gtk {

// Main thread. Shows the dialog and returns at once; `answered` runs once, on the main thread,
// with the learner's choice. Closing the dialog, Escape, or the window going away count as
// "Don't allow".
void ask_learner(GtkWindow* parent, const PermissionPrompt& prompt,
                 std::function<void(PermissionChoice)> answered);

}  // namespace sorvik::shell::gtk
