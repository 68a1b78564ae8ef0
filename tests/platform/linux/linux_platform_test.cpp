/*
 * Checks the Linux platform layer: the user's data root, the machine identity, random bytes, and
 * the system label with the parser beneath it. The data root and label tests walk tables of cases
 * under a temporary-home fixture, setting the environment or the files anew for each row. The
 * parser is fed text directly, while the label tests reach it through files in a fixed order of
 * preference. The tests that read the running system know no exact answer, so they check only
 * form, stability and difference.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "platform/linux/os_release.hpp"
#include "platform/platform.hpp"
#include "support/temp_home.hpp"

namespace sorvik::platform {
namespace {

using test::TempHomeTest;
using test::write_file;

struct EnvCase {
    const char* name;
    const char* xdg_data_home;  // nullptr: unset
    const char* home;           // nullptr: unset
    // Optional so that it compares directly with what user_data_root() returns; every row of the
    // table holds a value.
    std::optional<std::string> root;
};

using UserDataRoot = TempHomeTest;  // restores HOME and XDG_DATA_HOME afterwards

TEST_F(UserDataRoot, FollowsXdgRulesAfreshOnEveryCall) {
    // The fallback rows need the home folder of whoever runs the test. getpwuid() may reuse its
    // storage on a later call, so pw_dir is copied into a string before the code under test runs.
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    const std::string user_db_root = std::string(user->pw_dir) + "/.local/share";
    const EnvCase cases[] = {
        {"absolute XDG_DATA_HOME", "/x/data", "/h", "/x/data"},
        {"relative XDG_DATA_HOME is ignored", "x/data", "/h", "/h/.local/share"},
        {"empty XDG_DATA_HOME is ignored", "", "/h", "/h/.local/share"},
        {"no XDG_DATA_HOME", nullptr, "/h", "/h/.local/share"},
        {"no HOME: the user database", nullptr, nullptr, user_db_root},
        {"relative HOME: the user database", nullptr, "h", user_db_root},
    };
    for (const auto& c : cases) {
        // Both variables are set or unset for every row, since one left from the row before would
        // change the result. All rows run in one process, so an answer cached from the first,
        // /x/data, would fail the second.
        test::set_or_unset_env("XDG_DATA_HOME", c.xdg_data_home);
        test::set_or_unset_env("HOME", c.home);
        EXPECT_EQ(user_data_root(), c.root) << c.name;
    }
}

TEST(MachineIdentity, IsAStableUuidThatDoesNotRevealTheMachineId) {
    const auto raw = test::read_file("/etc/machine-id");
    if (raw.size() < 32) GTEST_SKIP() << "no /etc/machine-id on this machine";
    const auto id = machine_identity();
    ASSERT_TRUE(id.has_value());
    ASSERT_EQ(id->size(), 36u);
    for (std::size_t i = 0; i < id->size(); ++i) {
        // The text form is 8-4-4-4-12 digits, which puts hyphens at 8, 13, 18 and 23; the other 32
        // places must be lower-case hex.
        const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        EXPECT_EQ((*id)[i] == '-', hyphen_place) << *id;
        if (!hyphen_place) {
            EXPECT_TRUE(std::isxdigit((*id)[i]) && !std::isupper((*id)[i])) << *id;
        }
    }
    EXPECT_EQ(machine_identity(), id);
    // Without its hyphens the UUID has 32 digits, as the raw id does, so a raw id merely split by
    // hyphens is caught.
    std::string bare = *id;
    bare.erase(std::remove(bare.begin(), bare.end(), '-'), bare.end());
    EXPECT_NE(bare, raw.substr(0, 32));
}

TEST(FillRandom, FillsBuffersOfAnySize) {
    for (const std::size_t size :
         {std::size_t{1}, std::size_t{16}, std::size_t{300}, std::size_t{1} << 20}) {
        std::vector<std::byte> first(size), second(size);
        ASSERT_TRUE(fill_random(first));
        ASSERT_TRUE(fill_random(second));
        // Two random single bytes are equal once in 256 runs, so only sizes where a chance match
        // is negligible are compared.
        if (size >= 16) {
            EXPECT_NE(first, second) << size;
        }
        if (size >= 300) {
            // The tail must be written too, not just the first read's worth.
            const std::vector<std::byte> zeros(256);
            EXPECT_FALSE(std::equal(zeros.begin(), zeros.end(), first.end() - 256)) << size;
        }
    }
}

TEST(OsRelease, ParsesShellStyleAssignments) {
    // Inside double quotes a backslash goes before a quote, a dollar or another backslash but
    // stays before n. Adjacent pieces join, so a'b c'"d" gives ab cd.
    const auto fields = linux_os::parse_os_release(
        "# a comment\n"
        "\n"
        "NAME=\"Debian GNU/Linux\"\n"
        "VERSION_ID='12'\n"
        "PLAIN=bare\n"
        "ESCAPED=\"say \\\"hi\\\" \\$HOME \\\\ \\n\"\n"
        "MIXED=a'b c'\"d\"\n"
        "TRAILING=\"x\"   # note\n"
        "  INDENTED=yes\n"
        "CRLF=\"dos\"\r\n"
        "EMPTY=\n"
        "SPACED=two words\n"
        "UNTERMINATED=\"oops\n"
        "not a line\n"
        "1BAD=x\n"
        "BAD-KEY=x\n"
        "DUP=first\n"
        "DUP=second");
    // The whole map is compared, so rejected lines must leave no key at all: SPACED (a bare
    // space), UNTERMINATED, 1BAD and BAD-KEY. The later DUP wins, though its line has no line
    // feed.
    const std::map<std::string, std::string> expected = {
        {"NAME", "Debian GNU/Linux"},
        {"VERSION_ID", "12"},
        {"PLAIN", "bare"},
        {"ESCAPED", "say \"hi\" $HOME \\ \\n"},
        {"MIXED", "ab cd"},
        {"TRAILING", "x"},
        {"INDENTED", "yes"},
        {"CRLF", "dos"},
        {"EMPTY", ""},
        {"DUP", "second"},
    };
    EXPECT_EQ(fields, expected);
}

using OsLabel = TempHomeTest;

TEST_F(OsLabel, NameSpaceVersionFromTheFirstReadableFile) {
    const auto etc = home_.root() / "etc-os-release";
    const auto lib = home_.root() / "lib-os-release";
    // The order is the preference: with both files present, NAME=Other in the second is not used.
    const std::array<std::filesystem::path, 2> candidates = {etc, lib};
    // A missing or empty name gives "Unknown", and a missing version still leaves the space after
    // the name. Unquoted, Arch Linux is no valid assignment, hence "Unknown " for that row; the
    // stray byte E9 becomes U+FFFD.
    const struct {
        const char* name;
        std::optional<std::string> etc_text;
        std::optional<std::string> lib_text;
        std::string label;
    } cases[] = {
        {"both present", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "NAME=Other\n",
         "Debian GNU/Linux 12"},
        {"fallback file", std::nullopt, "NAME=Fedora\nVERSION_ID=40\n", "Fedora 40"},
        {"no version", "NAME=Arch Linux\n", std::nullopt, "Unknown "},
        {"no version, quoted", "NAME=\"Arch Linux\"\n", std::nullopt, "Arch Linux "},
        {"no name", "VERSION_ID=3.19\n", std::nullopt, "Unknown 3.19"},
        {"empty name", "NAME=\nVERSION_ID=1\n", std::nullopt, "Unknown 1"},
        {"no file", std::nullopt, std::nullopt, "Unknown "},
        {"ill-formed UTF-8", "NAME=\"Caf\xe9\"\nVERSION_ID=1\n", std::nullopt, "Caf\xEF\xBF\xBD 1"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(etc);
        std::filesystem::remove(lib);
        if (c.etc_text) write_file(etc, *c.etc_text);
        if (c.lib_text) write_file(lib, *c.lib_text);
        EXPECT_EQ(linux_os::os_label_from(candidates), c.label) << c.name;
    }
}

TEST(SystemOsLabel, NamesThisSystem) {
    const std::string label = os_label();
    EXPECT_NE(label.find(' '), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_NE(label.rfind("Unknown ", 0), 0u) << label;
}

}  // namespace
}  // namespace sorvik::platform
