// The replace-by-rename writer under the store.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "support/temp_home.hpp"

namespace sorvik {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public test::TempHomeTest {
  protected:
    std::size_t entries(const fs::path& folder) const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
};

TEST_F(AtomicFileTest, NewFileGetsTheModeAPlainCreateWouldGive) {
    const mode_t old_mask = ::umask(022);
    const fs::path target = home_.root() / "file.json";
    const auto written = platform::write_file_atomically(target, "abc");
    ::umask(old_mask);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(test::read_file(target), "abc");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(AtomicFileTest, FailuresGiveTheSystemTextAndLeaveNoTemporaryFile) {
    struct Case {
        const char* name;
        fs::path target;
        std::string error;
    };
    const fs::path folder = home_.root() / "f";
    fs::create_directories(folder / "busy" / "inside");
    test::write_file(home_.root() / "plain", "x");
    const Case cases[] = {
        {"missing folder", home_.root() / "missing" / "t.json", "No such file or directory"},
        {"file in place of the folder", home_.root() / "plain" / "t.json", "Not a directory"},
        {"folder in place of the target", folder / "busy", "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto written = platform::write_file_atomically(c.target, "content");
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error(), c.error);
    }
    EXPECT_EQ(entries(folder), 1u);
    EXPECT_EQ(test::read_file(home_.root() / "plain"), "x");
}

}  // namespace
}  // namespace sorvik
