// What the web view keeps between runs, as a browser profile does: cookies, local storage,
// IndexedDB and the HTTP cache, in folders the program names. Cookies with an expiry are kept in
// an SQLite file there; a session cookie (none) ends with the run, as in a browser.
#pragma once

#include <filesystem>
#include <optional>

#include <webkit2/webkit2.h>

#include "shell/webkitgtk/gobject_ptr.hpp"

namespace sorvik::shell::gtk {

struct WebsiteDataFolders {
    std::filesystem::path data;   // cookies and the pages' storage
    std::filesystem::path cache;  // what may be thrown away: the HTTP cache
};

// The file the cookies are kept in, inside the data folder.
inline constexpr const char* kCookieFile = "cookies.sqlite";

// Main thread. The context for the main window. With folders, a profile there (the folders are
// made, readable by their owner only, when missing); without, nothing outlives the run. A profile
// that cannot be opened costs one line and the run goes on with nothing kept: a folder that cannot
// be made or written. A cookie file that is not a database is kept beside, renamed, and a new one
// is started, so that the next sign-in is kept again.
GObjectPtr<WebKitWebContext> make_web_context(const std::optional<WebsiteDataFolders>& folders);

}  // namespace sorvik::shell::gtk
