// Every test that touches files runs in a temporary home folder of its own: HOME, XDG_DATA_HOME and
// XDG_STATE_HOME point into it for the test's lifetime, so the client's data folder is
// <temp>/data/sorvik, its log folder <temp>/state/sorvik, and nothing of the real user's is read or
// written. On Windows the current
// user's roaming folder is redirected to <temp>/data in the same way (HKCU User Shell Folders).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sorvik::test {

// The names in a folder, sorted: what a test expects to find there after a run.
std::vector<std::string> entries_of(const std::filesystem::path& folder);

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // Where app_data_dir() points while this object lives.
    std::filesystem::path data_dir() const { return root_ / "data" / "sorvik"; }

private:
    std::filesystem::path root_;
    std::optional<std::string> old_home_;
    std::optional<std::string> old_xdg_data_home_;
    std::optional<std::string> old_xdg_state_home_;
#ifdef _WIN32
    std::optional<std::wstring> old_roaming_;
#endif
};

// A gtest fixture that gives each test its own TempHome.
class TempHomeTest : public ::testing::Test {
protected:
    TempHome home_;
};

// Sets a variable of the environment, or removes it when value is null.
void set_or_unset_env(const char* name, const char* value);

// The whole file; empty when it cannot be read, which the test's expectation then shows.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

}  // namespace sorvik::test
