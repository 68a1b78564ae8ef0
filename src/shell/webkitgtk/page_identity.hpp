// Hands the device identity to the engine before the main window loads anything: the web process
// extension (its folder and its initialization data on the web context) and the document-start
// script (on the content manager).
#pragma once

#include <string>

#include <webkit2/webkit2.h>

#include "result.hpp"
#include "shell/request_identity.hpp"

namespace sorvik::shell::gtk {

// The file WebKit loads from the extension folder.
inline constexpr const char* kRequestIdentityModule = "libsorvik_request_identity.so";

// Where the extension is, by this rule: the installed layout first (the folder the package puts it
// in, found relative to the running program, so that a staged install works the same), then the
// build tree (a folder "web-extensions" next to the program). An error when neither holds it.
Result<std::string> find_web_extensions_dir();

// Both halves of the identity. The script runs in the pages of the identity's origin only; without
// `extensions_dir` only the script is installed. Call it before the context loads anything: a web
// process started earlier would never get the extension's data.
Result<void> install_page_identity(WebKitWebContext* context, WebKitUserContentManager* content,
                                   const PageIdentity& identity, const std::string& extensions_dir);

}  // namespace sorvik::shell::gtk
