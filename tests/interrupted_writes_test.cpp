// The start-up clean-up of what writes cut off by a crash left in the data folder: the atomic
// writer's temporary files of the store, of the unanswered upload and of the device id go; every
// other file stays, however much it looks like one.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data_dir.hpp"
#include "support/temp_home.hpp"

namespace sorvik {
namespace {

namespace fs = std::filesystem;

// The writer's temporary names on this system, and the other system's, which are not ours here.
#ifdef _WIN32
constexpr const char* kOurs = ".tmp";
constexpr const char* kTheirs = "";
#else
constexpr const char* kOurs = "";
constexpr const char* kTheirs = ".tmp";
#endif

class InterruptedWritesTest : public test::TempHomeTest {};

TEST_F(InterruptedWritesTest, OnlyTheWritersOwnTemporaryFilesGo) {
    const fs::path folder = home_.data_dir();
    fs::create_directories(folder);
    const std::string ours = kOurs;
    const std::vector<std::string> stale = {
        ".time_data.json.0123456789abcdef" + ours,
        ".time_data.json.fedcba9876543210" + ours,
        ".time_upload.json.00000000deadbeef" + ours,
        ".device_id.txt.ffffffffffffffff" + ours,
    };
    const std::string theirs = kTheirs;
    std::vector<std::string> kept = {
        "time_data.json",
        "time_upload.json",
        "device_id.txt",
        ".time_data.json",
        ".time_data.json." + ours,
        ".time_data.json.0123456789abcdef" + theirs,  // the other system's writer
        ".time_data.json.0000000000ABCDEF" + ours,    // upper case: not ours
        ".time_data.json.0123456789abcde" + ours,     // one digit short
        ".time_data.json.0123456789abcdef0" + ours,   // one digit over
        ".time_data.json.0123456789abcdeg" + ours,    // not hexadecimal
        "time_data.json.0123456789abcdef" + ours,     // no leading dot
        "..time_data.json.0123456789abcdef" + ours,
        ".time_data.json.bak",
        ".notes.txt.0123456789abcdef" + ours,  // a file of the learner's own
        ".time_data.jsonx0123456789abcdef" + ours,
        ".config",
    };
    for (const auto& name : stale) test::write_file(folder / name, "{\"half\":");
    for (const auto& name : kept) test::write_file(folder / name, "x");
    // A folder by one of our names is not a file we wrote, nor is anything inside another folder.
    const std::string folder_name = ".time_upload.json.aaaaaaaaaaaaaaaa" + ours;
    fs::create_directories(folder / folder_name);
    test::write_file(folder / folder_name / stale[0], "x");
    kept.push_back(folder_name);

    EXPECT_EQ(remove_interrupted_writes(folder), stale.size());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(test::entries_of(folder), kept);
    EXPECT_TRUE(fs::exists(folder / folder_name / stale[0]));

    EXPECT_EQ(remove_interrupted_writes(folder), 0u);
    EXPECT_EQ(remove_interrupted_writes(home_.root() / "missing"), 0u);
}

}  // namespace
}  // namespace sorvik
