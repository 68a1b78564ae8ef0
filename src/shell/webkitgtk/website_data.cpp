#include "shell/webkitgtk/website_data.hpp"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include "log.hpp"
#include "result.hpp"

namespace sorvik::shell::gtk {
namespace {

// Cookies are sign-ins: their folder is its owner's alone. WebKit would make it readable by all.
Result<void> make_private_folder(const std::filesystem::path& folder) {
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return make_error(std::strerror(errno));
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return make_error(std::strerror(errno));
    return {};
}

struct SqliteClose {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};

enum class CookieFile { Usable, Damaged };

// Whether the cookie file can be kept in: missing (a new one is made), or a database SQLite reads
// whole. WebKit never says when it cannot: it warns on the network process's error stream and
// keeps the cookies in memory, so every later run would start signed out again.
Result<CookieFile> check_cookie_file(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error) && !error) return CookieFile::Usable;
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const std::unique_ptr<sqlite3, SqliteClose> db(raw);
    if (opened != SQLITE_OK) {
        if (opened == SQLITE_NOTADB || opened == SQLITE_CORRUPT) return CookieFile::Damaged;
        return make_error(db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(opened));
    }
    sqlite3_busy_timeout(db.get(), 2000);
    bool whole = false;
    const int checked = sqlite3_exec(
        db.get(), "PRAGMA quick_check(1)",
        [](void* out, int columns, char** values, char**) {
            *static_cast<bool*>(out) =
                columns == 1 && values[0] && std::strcmp(values[0], "ok") == 0;
            return 0;
        },
        &whole, nullptr);
    if (checked == SQLITE_NOTADB || checked == SQLITE_CORRUPT || (checked == SQLITE_OK && !whole))
        return CookieFile::Damaged;
    if (checked != SQLITE_OK) return make_error(sqlite3_errmsg(db.get()));
    return CookieFile::Usable;
}

// The damaged file stays beside under another name, for anyone who wants to look at it; an older
// one of that name gives way.
Result<void> set_aside(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::path aside = file.string() + ".damaged";
    std::filesystem::rename(file, aside, error);
    if (error) return make_error(error.message());
    // What SQLite keeps beside a database belongs to the damaged one.
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        std::filesystem::remove(file.string() + suffix, error);
    return {};
}

Result<void> open_profile(const WebsiteDataFolders& folders) {
    if (auto made = make_private_folder(folders.data); !made)
        return make_error("the profile folder cannot be used (" + made.error() + ")");
    if (auto made = make_private_folder(folders.cache); !made)
        return make_error("the cache folder cannot be used (" + made.error() + ")");
    const std::filesystem::path cookies = folders.data / kCookieFile;
    auto state = check_cookie_file(cookies);
    if (!state) return make_error("the cookie file cannot be opened (" + state.error() + ")");
    if (*state == CookieFile::Damaged) {
        if (auto aside = set_aside(cookies); !aside)
            return make_error("the cookie file is damaged and cannot be set aside (" +
                              aside.error() + ")");
        log_line(std::string("Browsing data: the cookie file was damaged and is kept as ") +
                 kCookieFile + ".damaged; a new one is started, sign-ins are kept again");
    }
    return {};
}

}  // namespace

GObjectPtr<WebKitWebContext> make_web_context(const std::optional<WebsiteDataFolders>& folders) {
    if (!folders) return adopt(webkit_web_context_new_ephemeral());
    if (auto opened = open_profile(*folders); !opened) {
        log_line("Browsing data kept for this run only: " + opened.error());
        return adopt(webkit_web_context_new_ephemeral());
    }
    auto manager = adopt(
        webkit_website_data_manager_new("base-data-directory", folders->data.c_str(),
                                        "base-cache-directory", folders->cache.c_str(), nullptr));
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()),
        (folders->data / kCookieFile).c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
}

}  // namespace sorvik::shell::gtk
