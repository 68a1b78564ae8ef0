// The device identity on WebView2, handed over before the first navigation: the identity headers
// on every request of the webview to the platform origin, their removal from a document request
// that a redirect carries elsewhere, and the device-info script at the start of every top-frame document. The
// decisions are the portable ones (shell/request_identity.hpp); this only moves headers.
#pragma once

#include "result.hpp"
#include "shell/request_identity.hpp"
#include "shell/webview2/com.hpp"

namespace sorvik::shell::webview2 {

// UI thread, before the first navigation.
Result<void> install_request_identity(ICoreWebView2* webview, const PageIdentity& identity);

// The document-start script as the runtime runs it: it goes into every frame, so it acts only
// in the top one (the script checks the page's origin itself).
std::string top_frame_only(std::string_view script);

}  // namespace sorvik::shell::webview2
