// The client on GTK 3 and WebKitGTK: the application with the dashboard compiled into the
// program (app/dashboard.hpp), the product's window and the web process extension.
#pragma once

#include "app/dashboard.hpp"
#include "shell/webkitgtk/application.hpp"

namespace sorvik {

// The main window on the dashboard, with the product's policy. Benchmarks and tools change a
// value or two of it.
shell::gtk::ShellConfig client_shell_config();

}  // namespace sorvik
