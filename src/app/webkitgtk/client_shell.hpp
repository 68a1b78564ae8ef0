// The client on GTK 3 and WebKitGTK: the application with the dashboard compiled into the
// program, the product's window and the web process extension.
#pragma once

#include <memory>
#include <string_view>

#include "shell/webkitgtk/application.hpp"

namespace sorvik {

// The main window on the dashboard, with the product's policy. Benchmarks and tools change a
// value or two of it.
shell::gtk::ShellConfig client_shell_config();

// The floating navigation bar for platform pages, as built with the dashboard; empty when the
// program embeds the placeholder page instead.
std::string_view floating_nav_script();

}  // namespace sorvik
