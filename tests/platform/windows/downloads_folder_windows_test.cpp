// Where downloads go on Windows: the Downloads known folder, wherever the learner moved it, else
// the profile folder; and the move that gives a finished download its name without replacing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/platform.hpp"
#include "registry_value_guard.hpp"
#include "support/temp_home.hpp"

namespace sorvik::platform {
namespace {

namespace fs = std::filesystem;

// The Downloads known folder's entry among the user's shell folders.
constexpr wchar_t kShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr wchar_t kDownloadsEntry[] = L"{374DE290-123F-4565-9164-39C4925E467B}";

class DownloadsFolder : public test::TempHomeTest {
  protected:
    test::RegistryValueGuard downloads_{HKEY_CURRENT_USER, kShellFolders, kDownloadsEntry};
};

TEST_F(DownloadsFolder, IsTheDownloadsKnownFolderWhereverItWasMovedElseTheProfile) {
    const wchar_t* profile = _wgetenv(L"USERPROFILE");
    ASSERT_NE(profile, nullptr);
    const auto standard = downloads_folder();
    ASSERT_TRUE(standard.has_value());
    EXPECT_EQ(standard->filename(), L"Downloads");

    const fs::path moved = home_.root() / L"Téléchargements";
    fs::create_directories(moved);
    ASSERT_TRUE(downloads_.set_units(REG_EXPAND_SZ, moved.wstring() + L'\0'));
    EXPECT_EQ(downloads_folder(), moved);

    // Moved to a folder that is gone: the system cannot say, and the profile folder stands in.
    ASSERT_TRUE(downloads_.set_units(REG_EXPAND_SZ, (home_.root() / L"gone").wstring() + L'\0'));
    EXPECT_EQ(downloads_folder(), fs::path(profile));
}

using MoveIfFree = test::TempHomeTest;

TEST_F(MoveIfFree, MovesOnlyToAFreeNameAndLeavesATakenOneAsItWas) {
    const fs::path folder = home_.root();
    const fs::path from = folder / L".notes.pdf.x1y2z3.part";
    test::write_file(from, "whole");
    test::write_file(folder / L"taken.pdf", "older");

    const auto taken = move_if_free(from, folder / L"taken.pdf");
    ASSERT_TRUE(taken.ok()) << taken.error();
    EXPECT_FALSE(*taken);
    EXPECT_EQ(test::read_file(folder / L"taken.pdf"), "older");

    const auto moved = move_if_free(from, folder / L"notes (1).pdf");
    ASSERT_TRUE(moved.ok()) << moved.error();
    EXPECT_TRUE(*moved);
    EXPECT_EQ(test::read_file(folder / L"notes (1).pdf"), "whole");
    EXPECT_FALSE(fs::exists(from));

    const auto missing = move_if_free(from, folder / L"other.pdf");
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.cause()) << missing.error();
}

}  // namespace
}  // namespace sorvik::platform
