// The page bridge on WebView2: moves the messages of the program's own pages to the portable
// protocol (shell/page_bridge_protocol.hpp) and its answers back, through web messages. The
// page's side and its relay go into every document but act only in the top frame of the local
// origin; the program answers only messages whose sender the runtime names as a document of the
// local origin, and only to that same document.
#pragma once

#include "result.hpp"
#include "shell/page_bridge_protocol.hpp"
#include "shell/webview2/ui_thread.hpp"
#include "shell/webview2/web_window.hpp"

namespace sorvik::shell::webview2 {

// UI thread, once the window has its webview, before its first navigation. Calls go to `calls`
// (any answer, from any thread, reaches the page through the UI thread); events go to `events`.
Result<void> install_page_bridge(WebView2Window& window, std::shared_ptr<UiThread> ui,
                                 PageCallHandler calls, PageEventSink events);

}  // namespace sorvik::shell::webview2
