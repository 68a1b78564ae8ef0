// The client on Win32 and WebView2: the application with the dashboard compiled into the
// program, the product's window, and the runtime's profile in the local application-data folder.
#pragma once

#include "app/dashboard.hpp"
#include "shell/webview2/application.hpp"

namespace sorvik {

// The main window on the dashboard, with the product's policy, on the runtime `engine` reaches.
shell::webview2::ShellConfig client_shell_config(shell::webview2::Engine engine);

}  // namespace sorvik
