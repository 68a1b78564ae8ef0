// The whole file takes its final name in the Downloads folder without ever replacing another.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/download_placement.hpp"
#include "support/temp_home.hpp"

namespace sorvik::shell {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

class PlaceDownload : public test::TempHomeTest {
  protected:
    void SetUp() override {
        folder_ = home_.root() / "Downloads";
        fs::create_directories(folder_);
        write_file(temporary_, "the whole file");
    }
    fs::path folder_;
    fs::path temporary_ = home_.root() / "Downloads" / ".notes.pdf.x1y2z3.part";
};

TEST_F(PlaceDownload, TakesTheFirstFreeNameAndLeavesWhatWasThere) {
    write_file(folder_ / "notes.pdf", "an older download");
    fs::create_directory(folder_ / "notes (1).pdf");
#ifndef _WIN32
    // A link to nothing: a look that follows links calls the name free.
    fs::create_symlink(folder_ / "gone.pdf", folder_ / "notes (2).pdf");
#endif
    const auto placed = place_download(temporary_, folder_, "notes.pdf");
    ASSERT_TRUE(placed.ok()) << placed.error();
#ifndef _WIN32
    EXPECT_EQ(*placed, folder_ / "notes (3).pdf");
    EXPECT_TRUE(fs::is_symlink(folder_ / "notes (2).pdf"));
#else
    EXPECT_EQ(*placed, folder_ / "notes (2).pdf");
#endif
    EXPECT_EQ(read_file(*placed), "the whole file");
    EXPECT_EQ(read_file(folder_ / "notes.pdf"), "an older download");
    EXPECT_TRUE(fs::is_directory(folder_ / "notes (1).pdf"));
    EXPECT_FALSE(fs::exists(temporary_));
}

TEST_F(PlaceDownload, AFileThatAppearsAfterTheLookKeepsItsName) {
    // The look says "notes.pdf" is free, then another program writes it before the move.
    bool first_look = true;
    const auto taken = [&](const fs::path& path) {
        if (first_look && path.filename() == "notes.pdf") {
            first_look = false;
            write_file(path, "written meanwhile");
            return false;
        }
        return path_taken(path);
    };
    const auto placed = place_download(temporary_, folder_, "notes.pdf", taken);
    ASSERT_TRUE(placed.ok()) << placed.error();
    EXPECT_EQ(*placed, folder_ / "notes (1).pdf");
    EXPECT_EQ(read_file(folder_ / "notes.pdf"), "written meanwhile");
    EXPECT_EQ(read_file(*placed), "the whole file");
}

TEST_F(PlaceDownload, NoFreeNameLeavesTheTemporaryFileToTheCaller) {
    const auto placed = place_download(temporary_, folder_, "notes.pdf", [](const fs::path&) { return true; });
    ASSERT_FALSE(placed.ok());
    EXPECT_EQ(placed.error(), "every name for notes.pdf is taken, up to notes (999).pdf");
    EXPECT_EQ(test::entries_of(folder_), std::vector<std::string>{".notes.pdf.x1y2z3.part"});
}

TEST_F(PlaceDownload, AMissingTemporaryFileIsTheSystemsError) {
    fs::remove(temporary_);
    const auto placed = place_download(temporary_, folder_, "notes.pdf");
    ASSERT_FALSE(placed.ok());
    EXPECT_TRUE(placed.cause()) << placed.error();
    EXPECT_TRUE(test::entries_of(folder_).empty());
}

}  // namespace
}  // namespace sorvik::shell
