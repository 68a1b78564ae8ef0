// Printing on WebView2: the runtime prints a page itself (window.print() and Ctrl+P bring up its
// print preview), so the program only keeps Ctrl+P from printing a page that is not the
// platform's (shell/print_rule.hpp). A page's own window.print() raises no event the program could
// refuse; the dashboard never calls it.
#pragma once

#include <memory>
#include <string>

#include "result.hpp"
#include "shell/webview2/com.hpp"
#include "shell/webview2/web_window.hpp"

namespace sorvik::shell::webview2 {

// UI thread, before `controller` is handed to `window`. From then on Ctrl+P while the window shows
// a page that does not print is handled here (the runtime neither prints nor passes it to the
// page), with one line.
Result<void> keep_print_to_platform_pages(ICoreWebView2Controller* controller,
                                          std::weak_ptr<WebView2Window> window,
                                          std::string platform_origin);

}  // namespace sorvik::shell::webview2
