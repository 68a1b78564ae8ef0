// The program's own origin on WebView2: the scheme is registered with the environment
// (environment_options.hpp), and every request the webview makes to it is answered here from the
// files compiled into the program, each with its content type and the content-security policy.
#pragma once

#include "result.hpp"
#include "shell/local_origin.hpp"
#include "shell/webview2/com.hpp"

namespace sorvik::shell::webview2 {

// kLocalScheme, as the runtime takes it.
std::wstring local_scheme();

// UI thread, before the first navigation. `site` must outlive the webview.
Result<void> serve_local_origin(ICoreWebView2* webview, ComPtr<ICoreWebView2Environment> environment,
                                const LocalSite& site);

}  // namespace sorvik::shell::webview2
