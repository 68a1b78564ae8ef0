// "Open in browser" on WebView2: the floating bar's request (shell/open_in_browser.hpp) is a
// top-frame navigation to the program's reserved address, cancelled in NavigationStarting, and the
// page the window shows goes to the desktop's browser.
#pragma once

#include <memory>
#include <string>

#include "result.hpp"
#include "shell/webview2/new_windows.hpp"
#include "shell/webview2/ui_thread.hpp"
#include "shell/webview2/web_window.hpp"

namespace sorvik::shell::webview2 {

// UI thread, once the window has its webview. From then on a navigation of the top frame to the
// reserved address never starts; when the learner's click or key made it (IsUserInitiated) and
// the window shows a platform page, that page goes to `open`. One line either way.
Result<void> install_open_in_browser(WebView2Window& window, std::shared_ptr<UiThread> ui,
                                     std::string platform_origin, OpenOutside open);

// UI thread. The page `window` shows now, handed to `open` from the UI queue (ShellExecute may
// wait for the program it starts), as the learner's request when `user_gesture`; one line.
void open_shown_page_in_browser(WebView2Window& window, const std::shared_ptr<UiThread>& ui,
                                const std::string& platform_origin, const OpenOutside& open,
                                bool user_gesture);

}  // namespace sorvik::shell::webview2
