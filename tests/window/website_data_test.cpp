// The web view's profile as the program opens it, before WebKit does: folders made for their
// owner alone, a cookie file SQLite cannot read set aside for a new one, and a run with nothing
// kept (one line) when the folders cannot be used. WebKit wants a display even for its set-up.
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "shell/webkitgtk/website_data.hpp"
#include "support/temp_home.hpp"

namespace sorvik::shell::gtk {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// A cookie file as WebKit's cookie jar writes it (the table libsoup makes), with one row.
void write_cookie_database(const fs::path& file) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value "
                           "TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER, "
                           "isSecure INTEGER, isHttpOnly INTEGER, sameSite INTEGER);"
                           "INSERT INTO moz_cookies VALUES (1, 'sorvik_learner', 'Ada', "
                           "'127.0.0.1', '/', 4102444800, 0, 0, 1, 1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

mode_t folder_mode(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

struct ProfileOpened {
    bool kept = false;  // a profile in the folders, not a run with nothing kept
    std::string output;
};

ProfileOpened open_profile_with(const WebsiteDataFolders& folders) {
    testing::internal::CaptureStdout();
    auto context = make_web_context(folders);
    ProfileOpened opened;
    opened.output = testing::internal::GetCapturedStdout();
    EXPECT_NE(context, nullptr);
    if (!context) return opened;
    WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context.get());
    opened.kept = !webkit_web_context_is_ephemeral(context.get());
    if (opened.kept) {
        EXPECT_EQ(webkit_website_data_manager_get_base_data_directory(manager), folders.data);
        EXPECT_EQ(webkit_website_data_manager_get_base_cache_directory(manager), folders.cache);
    }
    return opened;
}

class WebsiteData : public test::TempHomeTest {
  protected:
    WebsiteDataFolders folders_{home_.root() / "data" / "sorvik" / "webkit",
                                home_.root() / "cache" / "sorvik" / "webkit"};
    fs::path cookies() const { return folders_.data / kCookieFile; }
};

TEST_F(WebsiteData, AFirstRunMakesBothFoldersForTheirOwnerAlone) {
    const ProfileOpened opened = open_profile_with(folders_);
    EXPECT_TRUE(opened.kept);
    EXPECT_EQ(opened.output, "");
    EXPECT_EQ(folder_mode(folders_.data), 0700u);
    EXPECT_EQ(folder_mode(folders_.cache), 0700u);
}

TEST_F(WebsiteData, AReadableCookieFileIsLeftAsItIs) {
    fs::create_directories(folders_.data);
    write_cookie_database(cookies());
    const std::string before = read_file(cookies());
    const ProfileOpened opened = open_profile_with(folders_);
    EXPECT_TRUE(opened.kept);
    EXPECT_EQ(opened.output, "");
    EXPECT_EQ(read_file(cookies()), before);
    EXPECT_FALSE(fs::exists(folders_.data / "cookies.sqlite.damaged"));
}

TEST_F(WebsiteData, ADamagedCookieFileIsSetAsideAndANewOneStarted) {
    // Not a database at all, and a database whose pages after the first are garbage (SQLite
    // opens both; WebKit's cookie jar then kept nothing, run after run, and said so only on the
    // network process's error stream).
    std::string torn;
    {
        const fs::path whole = home_.root() / "whole.sqlite";
        write_cookie_database(whole);
        torn = read_file(whole);
        ASSERT_GT(torn.size(), 4096u);
        for (std::size_t i = 4096; i < torn.size(); ++i) torn[i] = static_cast<char>(i * 31);
    }
    for (const std::string& content : {std::string(5000, '\x5a'), torn}) {
        fs::remove_all(folders_.data);
        fs::create_directories(folders_.data);
        write_file(cookies(), content);
        write_file(folders_.data / "cookies.sqlite-journal", "left by the damaged one");
        const ProfileOpened opened = open_profile_with(folders_);
        EXPECT_TRUE(opened.kept);
        EXPECT_EQ(opened.output,
                  "Browsing data: the cookie file was damaged and is kept as "
                  "cookies.sqlite.damaged; a new one is started, sign-ins are kept again\n");
        EXPECT_FALSE(fs::exists(cookies()));
        EXPECT_FALSE(fs::exists(folders_.data / "cookies.sqlite-journal"));
        EXPECT_EQ(read_file(folders_.data / "cookies.sqlite.damaged"), content);
    }
}

TEST_F(WebsiteData, FoldersThatCannotBeUsedLeaveARunWithNothingKept) {
    // A file where a folder should be: no user, root included, can make a folder below it.
    write_file(home_.root() / "in-the-way", "x");
    const struct {
        WebsiteDataFolders folders;
        std::string line;
    } cases[] = {
        {{home_.root() / "in-the-way" / "webkit", folders_.cache},
         "Browsing data kept for this run only: the profile folder cannot be used (Not a "
         "directory)\n"},
        {{folders_.data, home_.root() / "in-the-way" / "webkit"},
         "Browsing data kept for this run only: the cache folder cannot be used (Not a "
         "directory)\n"},
    };
    for (const auto& c : cases) {
        const ProfileOpened opened = open_profile_with(c.folders);
        EXPECT_FALSE(opened.kept) << c.line;
        EXPECT_EQ(opened.output, c.line);
    }
}

TEST(WebsiteDataNone, WithoutFoldersNothingOutlivesTheRun) {
    auto context = make_web_context(std::nullopt);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(webkit_web_context_is_ephemeral(context.get()));
}

}  // namespace
}  // namespace sorvik::shell::gtk
