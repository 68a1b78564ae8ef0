/*
 * Gives a test a throwaway home folder by pointing environment variables, and on Windows a
 * registry value, into a new temporary folder. The constructor saves the old settings before
 * changing them, and the destructor puts them back before deleting the folder. The environment and
 * the registry value belong to the whole process or user, so two such objects must end in the
 * reverse order of their creation. The free functions at the end read, write and list files for
 * the tests.
 */
#include "support/temp_home.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <utility>

#ifdef _WIN32
#include <windows.h>

#include <random>
#endif

#include "whole_file.hpp"

namespace sorvik::test {
namespace {

#ifdef _WIN32
int set_env(const char* name, const char* value) {
    return _putenv_s(name, value);
}
// The Windows runtime removes a variable that is set to an empty value.
int unset_env(const char* name) {
    return _putenv_s(name, "");
}

constexpr wchar_t kShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// Reads the value without expanding references such as %USERPROFILE%, so that the same text can be
// written back later. Nothing means the read did not succeed, as when there is no such value.
std::optional<std::wstring> roaming_redirect() {
    wchar_t buffer[4096];
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, kShellFolders, L"AppData",
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, buffer,
                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(buffer);
}

// Nothing deletes the value, which undoes a redirect where none was set before.
void set_roaming_redirect(const std::optional<std::wstring>& value) {
    if (!value) {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kShellFolders, L"AppData");
        return;
    }
    // The size is in bytes and includes the closing null: 3 characters take 8 bytes.
    RegSetKeyValueW(HKEY_CURRENT_USER, kShellFolders, L"AppData", REG_EXPAND_SZ, value->c_str(),
                    static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)));
}

std::filesystem::path make_temp_dir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto dir = std::filesystem::temp_directory_path() /
                   ("sorvik-test-" + std::to_string(random()) + std::to_string(random()));
        // create_directory answers false when the name is already taken, and the loop then draws
        // another; other errors throw.
        if (std::filesystem::create_directory(dir)) return dir;
    }
    throw std::runtime_error("no temporary folder");
}
#else
int set_env(const char* name, const char* value) {
    return ::setenv(name, value, 1);
}
int unset_env(const char* name) {
    return ::unsetenv(name);
}

std::filesystem::path make_temp_dir() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and pattern
    // then holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "sorvik-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}
#endif

// Copies the value, since a later change to the environment may invalidate the pointer. An unset
// variable stays distinct from an empty one where the platform allows both.
std::optional<std::string> get_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

void restore_env(const char* name, const std::optional<std::string>& value) {
    if (value) {
        set_env(name, value->c_str());
    } else {
        unset_env(name);
    }
}

}  // namespace

TempHome::TempHome()
    : old_home_(get_env("HOME")),
      old_xdg_data_home_(get_env("XDG_DATA_HOME")),
      old_xdg_state_home_(get_env("XDG_STATE_HOME")) {
    // The initializers above have already saved the old values, so the changes from here on can be
    // undone.
    root_ = make_temp_dir();
    std::filesystem::create_directories(root_ / "home");
    set_env("HOME", (root_ / "home").string().c_str());
    set_env("XDG_DATA_HOME", (root_ / "data").string().c_str());
    set_env("XDG_STATE_HOME", (root_ / "state").string().c_str());
#ifdef _WIN32
    // The system refuses a redirected roaming folder that does not exist.
    std::filesystem::create_directories(root_ / "data");
    // Must be read before the next line overwrites it.
    old_roaming_ = roaming_redirect();
    set_roaming_redirect((root_ / "data").wstring());
#endif
}

TempHome::~TempHome() {
#ifdef _WIN32
    set_roaming_redirect(old_roaming_);
#endif
    restore_env("HOME", old_home_);
    restore_env("XDG_DATA_HOME", old_xdg_data_home_);
    restore_env("XDG_STATE_HOME", old_xdg_state_home_);
    // A destructor must not throw, so the cleanup is best effort and errors are dropped.
    std::error_code ignored;
    // Tests may leave read-only files or folders behind; give write access back before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Runs before the iterator moves on, because that step opens a folder to go into it, which
        // needs the access given here.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root_, ignored);
}

void set_or_unset_env(const char* name, const char* value) {
    if (value != nullptr) {
        set_env(name, value);
    } else {
        unset_env(name);
    }
}

std::string read_file(const std::filesystem::path& path) {
    auto content = read_whole_file(path);
    return content ? std::move(content).value() : std::string();
}

void write_file(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps line ends as given on Windows, so tests can compare exact bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<std::string> entries_of(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare against a fixed list. Subfolders
    // are listed by name but not entered.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace sorvik::test
