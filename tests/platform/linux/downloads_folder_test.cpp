// Where downloads go on Linux: XDG's download folder from user-dirs.dirs, else the home folder;
// and the move that gives a finished download its name without replacing anything.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/linux/user_dirs.hpp"
#include "platform/platform.hpp"
#include "support/temp_home.hpp"

namespace sorvik::platform {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

TEST(UserDirFrom, ReadsTheFileAsXdgUserDirsWritesIt) {
    const struct {
        const char* name;
        std::string text;
        std::optional<std::string> folder;
    } cases[] = {
        {"as written", "# This file is written by xdg-user-dirs-update\n"
                       "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                       "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n",
         "/home/learner/Downloads"},
        {"absolute", "XDG_DOWNLOAD_DIR=\"/data/incoming\"\n", "/data/incoming"},
        {"translated, with spaces", "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements récents\"",
         "/home/learner/Téléchargements récents"},
        {"shell escapes", "XDG_DOWNLOAD_DIR=\"$HOME/a \\\"b\\\" \\$c \\\\d\"\n",
         "/home/learner/a \"b\" $c \\d"},
        {"blanks around", "  XDG_DOWNLOAD_DIR =\t\"$HOME/Downloads/\"  # note\n",
         "/home/learner/Downloads"},
        {"the last line counts",
         "XDG_DOWNLOAD_DIR=\"$HOME/First\"\nXDG_DOWNLOAD_DIR=\"$HOME/Second\"\n",
         "/home/learner/Second"},
        {"a malformed last line does not undo a good one",
         "XDG_DOWNLOAD_DIR=\"$HOME/Good\"\nXDG_DOWNLOAD_DIR=relative\n", "/home/learner/Good"},
        {"the home folder itself means none", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", std::nullopt},
        {"$HOME alone means none", "XDG_DOWNLOAD_DIR=\"$HOME\"\n", std::nullopt},
        {"no such line", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", std::nullopt},
        {"commented out", "# XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", std::nullopt},
        {"relative", "XDG_DOWNLOAD_DIR=\"Downloads\"\n", std::nullopt},
        {"unquoted", "XDG_DOWNLOAD_DIR=$HOME/Downloads\n", std::nullopt},
        {"unterminated", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\n", std::nullopt},
        {"another variable", "XDG_DOWNLOAD_DIR=\"$HOMEWORK/x\"\n", std::nullopt},
        {"a longer key", "XDG_DOWNLOAD_DIRS=\"$HOME/x\"\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linux_os::user_dir_from(c.text, "XDG_DOWNLOAD_DIR", "/home/learner"), c.folder)
            << c.name;
}

// Each test's own home, XDG_CONFIG_HOME restored afterwards as TempHome restores the others.
class DownloadsFolder : public test::TempHomeTest {
  protected:
    void SetUp() override {
        if (const char* value = std::getenv("XDG_CONFIG_HOME")) old_config_ = value;
        ::unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override {
        if (old_config_)
            ::setenv("XDG_CONFIG_HOME", old_config_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    std::optional<std::string> old_config_;
};

TEST_F(DownloadsFolder, FollowsUserDirsAfreshOnEveryCallElseTheHomeFolder) {
    const fs::path home = home_.root() / "home";
    const fs::path elsewhere = home / "elsewhere";
    EXPECT_EQ(downloads_folder(), home) << "no user-dirs.dirs";

    write_file(home / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    EXPECT_EQ(downloads_folder(), home / "Downloads");

    write_file(home / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n");
    EXPECT_EQ(downloads_folder(), home / "Incoming") << "read again, not remembered";

    ::setenv("XDG_CONFIG_HOME", elsewhere.c_str(), 1);
    EXPECT_EQ(downloads_folder(), home) << "XDG_CONFIG_HOME without the file";
    write_file(elsewhere / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"/srv/downloads\"\n");
    EXPECT_EQ(downloads_folder(), fs::path("/srv/downloads"));

    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(downloads_folder(), home / "Incoming") << "a relative XDG_CONFIG_HOME is ignored";
}

using MoveIfFree = test::TempHomeTest;

TEST_F(MoveIfFree, MovesOnlyToAFreeNameAndLeavesATakenOneAsItWas) {
    const fs::path folder = home_.root();
    const fs::path from = folder / ".part";
    write_file(from, "whole");
    write_file(folder / "taken.pdf", "older");
    fs::create_symlink(folder / "nowhere", folder / "dangling.pdf");

    for (const char* taken : {"taken.pdf", "dangling.pdf"}) {
        const auto moved = move_if_free(from, folder / taken);
        ASSERT_TRUE(moved.ok()) << moved.error();
        EXPECT_FALSE(*moved) << taken;
    }
    EXPECT_EQ(read_file(folder / "taken.pdf"), "older");
    EXPECT_TRUE(fs::is_symlink(folder / "dangling.pdf"));
    EXPECT_FALSE(fs::exists(folder / "nowhere"));

    const auto moved = move_if_free(from, folder / "free.pdf");
    ASSERT_TRUE(moved.ok()) << moved.error();
    EXPECT_TRUE(*moved);
    EXPECT_EQ(read_file(folder / "free.pdf"), "whole");
    EXPECT_FALSE(fs::exists(from));

    const auto missing = move_if_free(from, folder / "other.pdf");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory");
}

}  // namespace
}  // namespace sorvik::platform
