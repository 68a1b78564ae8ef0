// The options the WebView2 environment is created with: the program's own scheme (its origin a
// secure context with a host, that only it may fetch from) and the runtime version the SDK was
// built for. The SDK's own options class needs WRL's RuntimeClass, which MinGW-w64 lacks, so
// these are small COM objects of ours behind the SDK's interfaces.
#pragma once

#include <string>

#include "shell/webview2/com.hpp"

namespace sorvik::shell::webview2 {

struct SchemeRegistration {
    std::wstring scheme;          // "sorvik"
    std::wstring allowed_origin;  // the one origin that may request it: "sorvik://localhost"
};

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(SchemeRegistration scheme);

}  // namespace sorvik::shell::webview2
