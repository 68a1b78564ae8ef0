// Remote control of the main window by WebKitWebDriver, for the end-to-end tests. Compiled only
// into builds configured with SORVIK_ENABLE_AUTOMATION, which the configure step allows only
// against a platform on this machine.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace sorvik::shell::gtk {

// Lets a WebDriver session that the driver starts for this process take over `view` (which must
// have been made with "is-controlled-by-automation"). A session asking for a new browsing context
// gets that view: the client has one window, and the tests drive that one.
void allow_automation(WebKitWebContext* context, WebKitWebView* view, std::string_view name);

}  // namespace sorvik::shell::gtk
