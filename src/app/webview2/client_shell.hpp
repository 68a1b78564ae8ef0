// The client on Win32 and WebView2: the application with the dashboard compiled into the
// program, the product's window, and the runtime's profile in the local application-data folder.
#pragma once

#include <string_view>

#include "shell/webview2/application.hpp"

namespace sorvik {

// The main window on the dashboard, with the product's policy, on the runtime `engine` reaches.
shell::webview2::ShellConfig client_shell_config(shell::webview2::Engine engine);

// The floating navigation bar for platform pages, as built with the dashboard; empty when the
// program embeds the placeholder page instead.
std::string_view floating_nav_script();

}  // namespace sorvik
