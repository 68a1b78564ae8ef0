// Links and scripts that ask for a new window (target="_blank", window.open) in the one window the
// client has: where each address goes is new_window_target's (shell/new_window_rule.hpp); this
// file carries it out with what Windows offers. The runtime never opens a second window.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "result.hpp"
#include "shell/webview2/ui_thread.hpp"
#include "shell/webview2/web_window.hpp"

namespace sorvik::shell::webview2 {

// Hands an address (http, https or mailto) to the program Windows opens such addresses with; the
// error is the system's reason when none took it. The shell uses open_with_desktop; tests put
// their own, so that no real program starts.
using OpenOutside = std::function<Result<void>(const std::wstring& uri)>;

// ShellExecuteW's "open".
Result<void> open_with_desktop(const std::wstring& uri);

// Why ShellExecuteW did not open an address, from the value it returned (32 or less).
std::string shell_execute_failure(INT_PTR code);

// UI thread, once the window has its webview. From then on the page's requests for a new window
// load the platform's and the program's pages in `window` itself (where the navigation rule still
// decides what is shown), hand other sites and mail addresses to `open`, and drop every other
// address, with one line on standard output for each that leaves the window or goes nowhere.
// Loads and hand-overs run from the UI queue, never inside the runtime's event.
Result<void> install_new_windows(WebView2Window& window, std::shared_ptr<UiThread> ui,
                                 std::string platform_origin, OpenOutside open);

}  // namespace sorvik::shell::webview2
