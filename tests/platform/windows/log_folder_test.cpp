// Where the log lives on Windows: this machine's local application-data folder, never the roaming
// one that carries the learner's data between machines.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/log_files.hpp"
#include "platform/platform.hpp"

namespace sorvik::platform {
namespace {

TEST(LogFolder, IsSorvikLogsInTheLocalApplicationDataFolder) {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    ASSERT_NE(local, nullptr);
    const auto folder = log_folder();
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(folder->wstring(), std::wstring(local) + L"\\sorvik\\logs");
    EXPECT_NE(folder->parent_path(), *user_data_root() / L"sorvik");
}

TEST(LogFolder, TheFileIsOpenedToAppend) {
    const auto folder = std::filesystem::temp_directory_path() / L"sorvik-log-folder-test";
    std::filesystem::create_directories(folder);
    const auto path = folder / L"sorvik.log";
    std::filesystem::remove(path);
    for (const char* line : {"one\n", "two\n"}) {
        auto file = open_for_appending(path);
        ASSERT_TRUE(file.ok()) << file.error();
        std::fputs(line, file->get());
    }
    EXPECT_EQ(std::filesystem::file_size(path), 8u);
    std::filesystem::remove_all(folder);

    auto refused = open_for_appending(folder / L"no such folder" / L"sorvik.log");
    EXPECT_FALSE(refused.ok());
}

}  // namespace
}  // namespace sorvik::platform
