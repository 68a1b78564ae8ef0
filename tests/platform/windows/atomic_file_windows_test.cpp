/*
 * Checks the atomic file write on Windows by what it leaves on disk: the exact content, the error
 * text and the names in the store folder. Each test starts from an empty folder in a temporary
 * home. Successes and refusals alike are followed by a listing of that folder, so a leftover
 * temporary file fails the test.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "support/temp_home.hpp"

namespace sorvik {
namespace {

// The iteration order is unspecified, so the result suits only comparisons with no entry or a
// single one, as here.
std::vector<std::filesystem::path> entries(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename());
    }
    return names;
}

class AtomicFile : public test::TempHomeTest {
  protected:
    void SetUp() override { std::filesystem::create_directories(dir_); }

    // Declared before target_, which is built from it; both come from home_ in the base fixture.
    std::filesystem::path dir_ = home_.root() / "store";
    std::filesystem::path target_ = dir_ / "time_data.json";
};

TEST_F(AtomicFile, CreatesThenReplacesTheWholeContentByteForByte) {
    // The first write creates the file and the others replace it; the empty one after 3 MiB shows
    // that no old bytes remain. The length 8 is explicit because a string built from the bare
    // literal would stop at the NUL.
    const std::string contents[] = {
        "first",
        std::string("a\r\nb\n\0c\xff", 8),  // no text-mode translation, NUL kept
        std::string(3 << 20, 'x'),
        "",
    };
    for (const auto& content : contents) {
        const auto written = platform::write_file_atomically(target_, content);
        ASSERT_TRUE(written.ok()) << written.error();
        EXPECT_EQ(test::read_file(target_), content);
        EXPECT_EQ(entries(dir_), std::vector<std::filesystem::path>{"time_data.json"});
    }
}

TEST_F(AtomicFile, MissingFolderFailsWithTheSystemText) {
    const auto written = platform::write_file_atomically(dir_ / "missing" / "f.json", "x");
    ASSERT_FALSE(written.ok());
    // Error 3 is the system's "path not found"; the length check below asks for some text beside
    // the code.
    EXPECT_NE(written.error().find("(os error 3)"), std::string::npos) << written.error();
    EXPECT_GT(written.error().size(), std::string("(os error 3)").size());
    EXPECT_TRUE(entries(dir_).empty());
}

// Another program reading the store without delete sharing (an editor, a virus scanner): the
// write must fail, keep the old content and leave no temporary file behind.
TEST_F(AtomicFile, StoreHeldOpenByAnotherHandleFailsAndLosesNothing) {
    ASSERT_TRUE(platform::write_file_atomically(target_, "old").ok());
    // Reading and writing are shared but deleting is not, so Windows refuses to replace the file
    // while this handle is open.
    HANDLE held = CreateFileW(target_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    const auto written = platform::write_file_atomically(target_, "new");
    // Closed before the assertions, as a failing ASSERT returns at once and would leave the file
    // held open.
    CloseHandle(held);

    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().find("(os error "), std::string::npos) << written.error();
    EXPECT_EQ(test::read_file(target_), "old");
    EXPECT_EQ(entries(dir_), std::vector<std::filesystem::path>{"time_data.json"});

    // With the handle gone the same write succeeds, so the earlier failure came from the sharing
    // and left nothing in the way.
    ASSERT_TRUE(platform::write_file_atomically(target_, "new").ok());
    EXPECT_EQ(test::read_file(target_), "new");
}

// A folder standing where the file must go.
TEST_F(AtomicFile, FolderInTheTargetsPlaceFailsAndIsLeftAlone) {
    std::filesystem::create_directory(target_);
    const auto written = platform::write_file_atomically(target_, "x");
    ASSERT_FALSE(written.ok());
    EXPECT_TRUE(std::filesystem::is_directory(target_));
    EXPECT_EQ(entries(dir_), std::vector<std::filesystem::path>{"time_data.json"});
}

}  // namespace
}  // namespace sorvik
