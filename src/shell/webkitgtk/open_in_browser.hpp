// "Open in browser" on WebKitGTK: the floating bar's request (open_in_browser.hpp, portable) is a
// navigation to the program's reserved address, caught before it starts, and the page the view
// shows goes to the desktop's browser.
#pragma once

#include <string>

#include <webkit2/webkit2.h>

namespace sorvik::shell::gtk {

// Main thread. From now on a navigation of the view to the reserved address never loads; when
// the learner's click or key made it and the view shows a platform page, that page opens in the
// desktop's browser. WebKit's navigation decision names no frame, so a frame's navigation there
// counts too: whatever asks, only the page the view shows can go, and only on the learner's
// gesture.
void open_in_browser_on_request(WebKitWebView* view, std::string platform_origin);

// Main thread. The page the view shows now, in the browser, as when the learner asks for it
// (`user_gesture`); one line either way.
void open_shown_page_in_browser(WebKitWebView* view, const std::string& platform_origin,
                                bool user_gesture);

}  // namespace sorvik::shell::gtk
