/*
 * Builds the texts for a start that failed and shows them. Both makers put the caller's reason
 * into each text: at the end of the box message after a blank line, and in brackets inside the
 * console line. main returns the value of cannot_start as the exit status, before it opens the log
 * file or creates the shell.
 */
#include "app/webview2/cannot_start.hpp"

#include <windows.h>

#include <cstdio>

#include "shell/webview2/com.hpp"
#include "sorvik/build_config.hpp"

namespace sorvik {

CannotStart missing_runtime(std::string_view reason) {
    const std::string page(kWebView2DownloadPage);
    return {"Sorvik needs the Microsoft Edge WebView2 Runtime, which is not installed on this "
            "computer.\n\nInstall the WebView2 Runtime from Microsoft:\n" +
                page + "\nthen start Sorvik again.\n\nDetails: " + std::string(reason),
            "Sorvik cannot start: the Microsoft Edge WebView2 Runtime is not installed (" +
                std::string(reason) + "); install it from " + page + " and start Sorvik again."};
}

CannotStart missing_loader(std::string_view reason) {
    return {"A file of Sorvik is missing or damaged. Install Sorvik again.\n\nDetails: " +
                std::string(reason),
            "Sorvik cannot start: a file of the program is missing or damaged (" +
                std::string(reason) + "); install Sorvik again."};
}

int cannot_start(const CannotStart& what) {
    std::fprintf(stderr, "%s\n", what.line.c_str());
    // Flushed before the box opens, because MessageBoxW blocks until it is dismissed and a script
    // reading the stream should not wait for that.
    std::fflush(stderr);
    const std::wstring title = shell::webview2::wide(config::kWindowTitle);
    MessageBoxW(nullptr, shell::webview2::wide(what.message).c_str(), title.c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return 1;
}

}  // namespace sorvik
