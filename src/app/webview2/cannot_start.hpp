// What the learner is told when the program cannot open its window at all: the WebView2 Runtime
// or the SDK's loader is missing. Nothing has been written by then.
#pragma once

#include <string>
#include <string_view>

namespace sorvik {

// Where Microsoft offers the runtime to learners.
inline constexpr std::string_view kWebView2DownloadPage =
    "https://developer.microsoft.com/microsoft-edge/webview2/";

struct CannotStart {
    std::string message;  // the message box: what is missing, where to get it, then the details
    std::string line;     // the same on standard error, in one line
};

// From the reason the runtime or the loader gave.
CannotStart missing_runtime(std::string_view reason);
CannotStart missing_loader(std::string_view reason);

// Tells it on standard error, for whoever started the program from a console or a script, and in
// a message box; the process's exit status: 1.
int cannot_start(const CannotStart& what);

}  // namespace sorvik
