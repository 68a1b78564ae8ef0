// The WebView2 runtime as the backend reaches it. In the program that is the SDK's loader,
// WebView2Loader.dll, beside the program; tests put fakes of the SDK's interfaces in its place.
#pragma once

#include <functional>
#include <string>

#include "result.hpp"
#include "shell/webview2/com.hpp"

namespace sorvik::shell::webview2 {

struct Engine {
    // The version of the installed runtime, or why there is none. Creates nothing: safe to ask
    // before anything else starts.
    std::function<Result<std::string>()> runtime_version;
    // CreateCoreWebView2EnvironmentWithOptions with the installed runtime: the user data folder,
    // the options, and the handler that the runtime calls later from the UI thread's message loop.
    std::function<HRESULT(const std::wstring& user_data_folder,
                          ICoreWebView2EnvironmentOptions* options,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done)>
        create_environment;
};

// The file name of the SDK's loader, which ships beside the program.
inline constexpr const wchar_t* kLoaderFile = L"WebView2Loader.dll";

// Loads the loader from the program's own folder, never from the system's search path, where
// another program's copy (or a planted one) could answer. The error names the file and why.
Result<Engine> load_engine();

}  // namespace sorvik::shell::webview2
