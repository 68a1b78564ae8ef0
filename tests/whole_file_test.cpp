// The one reader of whole files: every byte back, or an error that names the file and the
// system's reason, with the reason kept apart for callers that word their own message.
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "support/temp_home.hpp"
#include "whole_file.hpp"

namespace sorvik {
namespace {

namespace fs = std::filesystem;

class WholeFileTest : public test::TempHomeTest {};

TEST_F(WholeFileTest, GivesEveryByteBack) {
    // NUL bytes, both line ends, invalid UTF-8, and more than one read's worth.
    std::string content("a\0b\r\n\n\xFF", 7);
    while (content.size() < 40'000) content += content;
    const fs::path file = home_.root() / "bytes.bin";
    test::write_file(file, content);
    const auto read = read_whole_file(file);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, content);

    test::write_file(file, "");
    const auto empty = read_whole_file(file);
    ASSERT_TRUE(empty.ok()) << empty.error();
    EXPECT_EQ(*empty, "");
}

TEST_F(WholeFileTest, ErrorNamesTheFileAndTheSystemsReason) {
    fs::create_directories(home_.root() / "folder");
    struct Case {
        const char* what;
        fs::path path;
        std::errc reason;
    };
    const Case cases[] = {
        {"missing file", home_.root() / "missing.json", std::errc::no_such_file_or_directory},
        {"missing folder", home_.root() / "none" / "x.json", std::errc::no_such_file_or_directory},
#ifdef _WIN32
        {"a folder", home_.root() / "folder", std::errc::permission_denied},
#else
        {"a folder", home_.root() / "folder", std::errc::is_a_directory},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = read_whole_file(c.path);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.cause(), std::make_error_code(c.reason));
        const std::u8string name = c.path.u8string();
        EXPECT_EQ(read.error(), "Cannot read " + std::string(name.begin(), name.end()) + ": " +
                                    std::make_error_code(c.reason).message());
    }
}

}  // namespace
}  // namespace sorvik
