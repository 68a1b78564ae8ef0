// The client's built-in window and local origin for the WebKitGTK shell.
#pragma once

#include <string_view>

#include "shell/webkitgtk/application.hpp"

namespace sorvik {

// The main window "main" on the dashboard compiled into the program, with the product's policy.
shell::gtk::ShellConfig client_shell_config();

// The floating navigation bar for platform pages, as built with the dashboard; empty when the
// program embeds the placeholder page instead.
std::string_view floating_nav_script();

}  // namespace sorvik
