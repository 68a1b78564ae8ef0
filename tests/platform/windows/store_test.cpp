/*
 * Checks how saving and clearing the time data behave when Windows itself gets in the way: the
 * file is held open by another handle or marked read-only. Each test first saves old_ through
 * store_, because both obstacles need an existing file, and then looks at the result as well as at
 * what is left on disk. The scope of a HeldOpen decides how long the file stays blocked.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "storage_clearing.hpp"
#include "support/temp_home.hpp"
#include "time/time_store.hpp"

namespace sorvik {
namespace {

// Stands in for the window lookup that clear_local_storage takes: no name ever finds a window.
class NoWindows : public shell::WindowFinder {
  public:
    std::shared_ptr<shell::Window> find_window(std::string_view) override { return nullptr; }
};

// Holds the store open the way another program (an editor, a scanner) would: reading, without
// delete sharing, so the store can be neither replaced nor removed meanwhile.
class HeldOpen {
  public:
    // OPEN_EXISTING never creates the file, so without an earlier save the handle is invalid and
    // ok() is false.
    explicit HeldOpen(const std::filesystem::path& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldOpen() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_;
};

class WindowsStore : public test::TempHomeTest {
  protected:
    // Lists bare file names, so that a leftover beside the store shows up whatever it is called.
    std::vector<std::filesystem::path> folder_entries() const {
        std::vector<std::filesystem::path> names;
        for (const auto& e : std::filesystem::directory_iterator(home_.data_dir())) {
            names.push_back(e.path().filename());
        }
        return names;
    }

    std::filesystem::path store_path() const { return home_.data_dir() / "time_data.json"; }

    TimeStore store_;
    NoWindows windows_;
    const LocalTimeData old_{"d\u00e9vice-\u5b66", {{1, 2, 1}, {3, std::nullopt, 4}}, 5, 6};
    // The record grown by one session, as the page's next save brings it.
    const LocalTimeData new_{
        "d\u00e9vice-\u5b66", {{1, 2, 1}, {3, std::nullopt, 4}, {9, std::nullopt, 2}}, 7, 7};
};

TEST_F(WindowsStore, SaveWhileAnotherProgramHoldsTheStoreFailsAndKeepsTheOldRecord) {
    ASSERT_TRUE(store_.save(old_).ok());
    {
        // The inner block closes the handle at its end; the second save below depends on that.
        HeldOpen held(store_path());
        ASSERT_TRUE(held.ok());
        const auto saved = store_.save(new_);
        ASSERT_FALSE(saved.ok());
        EXPECT_TRUE(saved.error().starts_with("Failed to write time data: ")) << saved.error();
        EXPECT_NE(saved.error().find("(os error "), std::string::npos) << saved.error();
    }
    const auto loaded = store_.load();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded->value(), old_);
    // Exactly one entry: the failed save left no partial file next to the store.
    EXPECT_EQ(folder_entries(), std::vector<std::filesystem::path>{"time_data.json"});

    ASSERT_TRUE(store_.save(new_).ok());
    EXPECT_EQ(store_.load()->value(), new_);
}

TEST_F(WindowsStore, ClearLocalStorageRemovesAReadOnlyStore) {
    ASSERT_TRUE(store_.save(old_).ok());
    // A plain DeleteFileW refuses a file with this attribute, so clearing has to get past it.
    ASSERT_TRUE(SetFileAttributesW(store_path().c_str(), FILE_ATTRIBUTE_READONLY));

    const auto cleared = clear_local_storage(store_, windows_);
    ASSERT_TRUE(cleared.ok()) << cleared.error();
    EXPECT_FALSE(std::filesystem::exists(store_path()));
    // A missing store loads successfully as "no record", not as an error.
    EXPECT_EQ(store_.load()->has_value(), false);
}

TEST_F(WindowsStore, ClearLocalStorageWhileTheStoreIsHeldFailsAndKeepsIt) {
    ASSERT_TRUE(store_.save(old_).ok());
    // Lives to the end of the test, so the file is still held when its existence is checked, and
    // is released before the fixture is torn down.
    HeldOpen held(store_path());
    ASSERT_TRUE(held.ok());
    const auto cleared = clear_local_storage(store_, windows_);
    ASSERT_FALSE(cleared.ok());
    EXPECT_TRUE(cleared.error().starts_with("Failed to remove time data: ")) << cleared.error();
    EXPECT_TRUE(std::filesystem::exists(store_path()));
}

}  // namespace
}  // namespace sorvik
