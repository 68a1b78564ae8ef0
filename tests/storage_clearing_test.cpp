// clear_app_cache and clear_local_storage with a stand-in main window.
#include "storage_clearing.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_window.hpp"
#include "support/temp_home.hpp"

namespace sorvik {
namespace {

namespace fs = std::filesystem;
using Scripts = std::vector<std::string>;

class StorageClearingTest : public test::TempHomeTest {
  protected:
    fs::path store_file() const { return home_.data_dir() / "time_data.json"; }
    // The ASSERT in here returns only from this helper, so a failed save marks the test as failed
    // but does not stop its body.
    void seed_store() { ASSERT_TRUE(store_.save({"d", {{1, 2, 1}}, 0, 1}).ok()); }

    TimeStore store_;
    test::FakeWindows windows_;
};

TEST_F(StorageClearingTest, AppCacheClearsBothStoragesReloadsAndKeepsTheStore) {
    seed_store();
    ASSERT_TRUE(clear_app_cache(windows_).ok());
    EXPECT_EQ(windows_.main->scripts(),
              Scripts{"localStorage.clear(); sessionStorage.clear(); location.reload();"});
    EXPECT_TRUE(fs::exists(store_file()));
}

TEST_F(StorageClearingTest, AppCacheReportsARefusedScriptAndIgnoresAMissingWindow) {
    windows_.main->refuse_with("window is closing");
    const auto refused = clear_app_cache(windows_);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Failed to clear cache: window is closing");

    // Dropping the window also drops its refusal: find_window now returns null, and the call has
    // to succeed with no script run.
    windows_.main = nullptr;
    EXPECT_TRUE(clear_app_cache(windows_).ok());
}

TEST_F(StorageClearingTest, LocalStorageRemovesTheStoreThenClearsOnlyLocalStorage) {
    struct Case {
        const char* name;
        bool store_present;
        bool read_only;
    };
    for (const Case& c : {Case{"no store", false, false}, Case{"store", true, false},
                          Case{"read-only store", true, true}}) {
        SCOPED_TRACE(c.name);
        // Each case needs its own window because recorded scripts pile up. With the shared
        // windows_, the second case would see two entries and fail the exact comparison below.
        test::FakeWindows windows;
        if (c.store_present) seed_store();
        if (c.read_only) {
            // Mode 0444 guards the file's contents, not its name: on POSIX, deleting a file takes
            // write permission on its directory, so removal is still expected to succeed.
            ASSERT_EQ(::chmod(store_file().c_str(), 0444), 0);
        }
        ASSERT_TRUE(clear_local_storage(store_, windows).ok());
        EXPECT_FALSE(fs::exists(store_file()));
        EXPECT_EQ(windows.main->scripts(), Scripts{"localStorage.clear();"});
        // A store whose file is gone must load as a success holding no value, not as an error.
        const auto loaded = store_.load();
        ASSERT_TRUE(loaded.ok());
        EXPECT_FALSE(loaded->has_value());
    }
}

TEST_F(StorageClearingTest, LocalStorageWithoutWindowStillRemovesTheStore) {
    seed_store();
    windows_.main = nullptr;
    ASSERT_TRUE(clear_local_storage(store_, windows_).ok());
    EXPECT_FALSE(fs::exists(store_file()));
}

TEST_F(StorageClearingTest, LocalStorageRefusedScriptDoesNotBringTheStoreBack) {
    seed_store();
    windows_.main->refuse_with("gone");
    const auto result = clear_local_storage(store_, windows_);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Failed to clear localStorage: gone");
    EXPECT_FALSE(fs::exists(store_file()));
}

TEST_F(StorageClearingTest, FailedRemovalLeavesThePageStorageAlone) {
    // This makes time_data.json itself a directory with an entry inside, so it can't be removed as
    // a file, nor as an empty directory.
    fs::create_directories(store_file() / "inner");
    const auto result = clear_local_storage(store_, windows_);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Failed to remove time data: Is a directory");
    // No recorded script shows that removal comes first and that its failure ends the call before
    // the page is touched.
    EXPECT_TRUE(windows_.main->scripts().empty());
}

}  // namespace
}  // namespace sorvik
