#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "data_dir.hpp"
#include "platform/platform.hpp"
#include "registry_value_guard.hpp"
#include "support/temp_home.hpp"

namespace sorvik {
namespace {

constexpr wchar_t kShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// Outside any TempHome: the prefix's own roaming folder, the one APPDATA names.
TEST(UserDataRoot, IsTheRoamingFolderOfTheCurrentUser) {
    const wchar_t* appdata = _wgetenv(L"APPDATA");
    ASSERT_NE(appdata, nullptr);
    const auto root = platform::user_data_root();
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->wstring(), std::wstring(appdata));
}

class DataFolder : public test::TempHomeTest {
  protected:
    // Points the roaming folder somewhere else; the TempHome's own redirection comes back after.
    void redirect_roaming(const std::filesystem::path& folder) {
        ASSERT_TRUE(roaming_.set_units(REG_EXPAND_SZ, folder.wstring() + L'\0'));
    }

    test::RegistryValueGuard roaming_{HKEY_CURRENT_USER, kShellFolders, L"AppData"};
};

TEST_F(DataFolder, IsSorvikInsideTheRoamingFolderWithNoTrailingSeparator) {
    const auto dir = app_data_dir();
    ASSERT_TRUE(dir.ok()) << dir.error();
    EXPECT_EQ(*dir, home_.data_dir());
    EXPECT_EQ(dir->filename(), "sorvik");
    EXPECT_NE(dir->wstring().back(), L'\\');
    EXPECT_FALSE(std::filesystem::exists(*dir)) << "only computed, never created";
}

TEST_F(DataFolder, UnresolvableRoamingFolderIsTheFixedError) {
    redirect_roaming(home_.root() / "no such folder");
    EXPECT_EQ(platform::user_data_root(), std::nullopt);
    const auto dir = app_data_dir();
    ASSERT_FALSE(dir.ok());
    EXPECT_EQ(dir.error(), "Could not determine app data directory");
}

class FolderName : public DataFolder, public ::testing::WithParamInterface<std::wstring> {};

// Non-ASCII (with a surrogate pair) and ill-formed UTF-16 (a lone surrogate): the path must keep
// the units as they are, or the client would read and write a different folder.
TEST_P(FolderName, IsKeptUnitForUnitAndWrittenInside) {
    const std::filesystem::path roaming = home_.root() / GetParam();
    std::error_code ec;
    if (!std::filesystem::create_directory(roaming, ec)) {
        // Wine stores names as UTF-8 on the host and cannot hold a lone surrogate.
        GTEST_SKIP() << "this file system cannot hold the name: " << ec.message();
    }
    redirect_roaming(roaming);
    const auto root = platform::user_data_root();
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->wstring(), roaming.wstring());

    const auto dir = app_data_dir();
    ASSERT_TRUE(dir.ok());
    std::filesystem::create_directories(*dir);
    ASSERT_TRUE(platform::write_file_atomically(*dir / "time_data.json", "{}").ok());
    EXPECT_EQ(test::read_file(roaming / L"sorvik" / L"time_data.json"), "{}");
}

INSTANTIATE_TEST_SUITE_P(Names, FolderName,
                         ::testing::Values(L"Donn\u00e9es \u5b66\u4e60 \U0001F393",
                                           std::wstring(L"bad") + wchar_t(0xD800) + L"name"),
                         [](const auto& info) {
                             return info.index == 0 ? "NonAscii" : "LoneSurrogate";
                         });

}  // namespace
}  // namespace sorvik
