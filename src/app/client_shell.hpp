// The client's built-in window and local origin for the WebKitGTK shell.
#pragma once

#include "shell/webkitgtk/application.hpp"

namespace sorvik {

// The main window "main" on the dashboard compiled into the program, with the product's policy.
shell::gtk::ShellConfig client_shell_config();

}  // namespace sorvik
