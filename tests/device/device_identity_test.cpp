/*
 * Checks how a device id is found, stored and found again, and how the device details turn into
 * text. An id in device_id.txt wins; failing that, the trimmed machine identity is used and
 * written to the file, and without a machine identity a random UUID takes its place. Most of the
 * id tests put a FakeSources behind build_device_info and judge the result by the returned id, the
 * file's bytes and the number of machine lookups. The remaining tests call random_uuid with chosen
 * byte sources and compare the JSON and debug texts exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "device/device_info.hpp"
#include "platform/platform.hpp"
#include "support/temp_home.hpp"

namespace sorvik {
namespace {

using test::read_file;
using test::TempHomeTest;
using test::write_file;

// Sources whose answers the test sets, counting how often the machine identity is asked for.
struct FakeSources {
    std::filesystem::path dir;
    bool dir_resolvable = true;
    // Nothing and an empty string differ: nothing leads to a random id, while an empty string is
    // an identity that trims to an empty id.
    std::optional<std::string> machine;
    int machine_calls = 0;

    // The lambdas capture this and read the fields when called, so the fake has to outlive the
    // sources made from it, and a field changed before the call takes effect.
    IdentitySources sources() {
        return {[this]() -> Result<std::filesystem::path> {
                    if (!dir_resolvable)
                        return make_error("Could not determine app data directory");
                    return dir;
                },
                [this] {
                    ++machine_calls;
                    return machine;
                },
                platform::fill_random, [] { return std::string("TestOS 1"); }};
    }
};

FakeSources with_dir(std::filesystem::path dir) {
    FakeSources fake;
    fake.dir = std::move(dir);
    return fake;
}

// Accepts the 36-character lower-case form with hyphens at 8, 13, 18 and 23. Position 14 is the
// version digit, which must be 4, and position 19 holds the variant bits 10xx, which leave 8, 9, a
// or b.
bool is_v4_uuid(const std::string& id) {
    if (id.size() != 36) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen_place != (id[i] == '-')) return false;
        if (!hyphen_place && std::strchr("0123456789abcdef", id[i]) == nullptr) return false;
    }
    return id[14] == '4' && std::strchr("89ab", id[19]) != nullptr;
}

class DeviceIdentity : public TempHomeTest {
  protected:
    std::filesystem::path id_file() const { return home_.data_dir() / "device_id.txt"; }
    // home_ belongs to the base class and is therefore already built when this initialiser asks it
    // for the folder.
    FakeSources fake_ = with_dir(home_.data_dir());
};

TEST_F(DeviceIdentity, IdFileRules) {
    const std::string machine = "5f0c2a4e-guid";
    // A usable file decides the id and keeps its bytes, white space included; an unusable one is
    // overwritten with the machine identity. White space means the Unicode set, so U+3000 and
    // U+0085 are trimmed while the byte-order mark, U+200B and NUL stay part of the id. The
    // literals are split before abc because a, b and c are hexadecimal digits and would otherwise
    // extend the \xBF escape.
    const struct {
        const char* name;
        std::optional<std::string> file;  // nothing: no file
        std::string id;
        std::string file_after;
    } cases[] = {
        {"no file", std::nullopt, machine, machine},
        {"id between white space keeps the file", "  abc-123\n", "abc-123", "  abc-123\n"},
        {"Unicode white space around the id",
         "\u3000\u00a0\u2003\u0085\u2028\u2029\u202f\u205f\u1680\v\f\r\tabc\u200a", "abc",
         "\u3000\u00a0\u2003\u0085\u2028\u2029\u202f\u205f\u1680\v\f\r\tabc\u200a"},
        {"white space inside stays", "a b\nc", "a b\nc", "a b\nc"},
        {"byte-order mark is not white space",
         "\xEF\xBB\xBF"
         "abc",
         "\xEF\xBB\xBF"
         "abc",
         "\xEF\xBB\xBF"
         "abc"},
        {"zero-width space is not white space",
         "\u200b"
         "abc",
         "\u200b"
         "abc",
         "\u200b"
         "abc"},
        {"empty file", "", machine, machine},
        {"white space only", " \t\n\u3000\r\n", machine, machine},
        {"not UTF-8", "ab\xff\xfe", machine, machine},
        {"surrogate encoded in UTF-8", "\xED\xA0\x80id", machine, machine},
        {"NUL is not white space", std::string("\0id", 3), std::string("\0id", 3),
         std::string("\0id", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, or its file would decide this one. A missing file is
        // no error for remove.
        std::filesystem::remove(id_file());
        if (c.file) write_file(id_file(), *c.file);
        // The machine identity is set even where the file should win, so using the wrong source
        // would show up as a different id.
        fake_.machine = machine;

        const DeviceInfo info = build_device_info(fake_.sources());

        EXPECT_EQ(info.device_id, c.id);
        EXPECT_EQ(read_file(id_file()), c.file_after);
        EXPECT_EQ(info.device_type, "desktop");
        EXPECT_EQ(info.os, "TestOS 1");
        EXPECT_EQ(info.app_version, "1.0.0");
    }
}

TEST_F(DeviceIdentity, MachineIdentityIsTrimmedEvenToNothing) {
    const struct {
        const char* name;
        std::string machine;
        std::string id;
    } cases[] = {
        {"spaces around", "  {6f9619ff-8b86-d011-b42d-00c04fc964ff}  ",
         "{6f9619ff-8b86-d011-b42d-00c04fc964ff}"},
        {"line feeds from a multi-string value", "\nguid\n", "guid"},
        {"Unicode spaces", "\u2003guid\u00a0", "guid"},
        {"blank", " \t ", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(id_file());
        fake_.machine = c.machine;
        EXPECT_EQ(build_device_info(fake_.sources()).device_id, c.id);
        // What gets stored is the trimmed id and not the raw identity, so a blank identity leaves
        // an empty file.
        EXPECT_EQ(read_file(id_file()), c.id);
    }
}

// The first build stores an empty id. An empty file counts as no id, so the second build asks the
// machine again and picks up later-guid, which makes two calls.
TEST_F(DeviceIdentity, EmptyDerivedIdIsDerivedAgainNextTime) {
    fake_.machine = "  ";
    EXPECT_EQ(build_device_info(fake_.sources()).device_id, "");
    fake_.machine = "later-guid";
    EXPECT_EQ(build_device_info(fake_.sources()).device_id, "later-guid");
    EXPECT_EQ(fake_.machine_calls, 2);
}

TEST_F(DeviceIdentity, RandomIdWhenNoMachineIdentityIsWrittenAndKept) {
    fake_.machine = std::nullopt;
    const std::string first = build_device_info(fake_.sources()).device_id;
    EXPECT_TRUE(is_v4_uuid(first)) << first;
    EXPECT_EQ(read_file(id_file()), first);

    EXPECT_EQ(build_device_info(fake_.sources()).device_id, first);
    // Still one call after two builds: the second found the random id in the file and did not ask
    // the machine.
    EXPECT_EQ(fake_.machine_calls, 1);
}

// The folder is settled before the machine identity is consulted. Without one, the available guid
// is ignored and, with nowhere to store an id, two builds give two different ones.
TEST_F(DeviceIdentity, UnresolvableDataDirGivesAFreshRandomIdAndTouchesNoFile) {
    fake_.dir_resolvable = false;
    fake_.machine = "guid";
    const std::string first = build_device_info(fake_.sources()).device_id;
    const std::string second = build_device_info(fake_.sources()).device_id;
    EXPECT_TRUE(is_v4_uuid(first)) << first;
    EXPECT_TRUE(is_v4_uuid(second)) << second;
    EXPECT_NE(first, second);
    EXPECT_EQ(fake_.machine_calls, 0);
    EXPECT_FALSE(std::filesystem::exists(home_.data_dir()));
}

TEST_F(DeviceIdentity, UnwritableIdFileStillGivesTheIdAndIsDerivedAgain) {
    // A regular file where the folder must be: creating, reading and writing all fail.
    write_file(home_.data_dir(), "not a folder");
    fake_.machine = "guid";
    EXPECT_EQ(build_device_info(fake_.sources()).device_id, "guid");
    EXPECT_EQ(build_device_info(fake_.sources()).device_id, "guid");
    // Nothing could be stored, so the second build had to ask again. The id stays the same because
    // the machine's answer did.
    EXPECT_EQ(fake_.machine_calls, 2);
    EXPECT_EQ(read_file(home_.data_dir()), "not a folder");
}

TEST_F(DeviceIdentity, UnreadableIdFileIsDerivedAgain) {
    std::filesystem::create_directories(id_file());  // a folder named device_id.txt
    fake_.machine = "guid";
    EXPECT_EQ(build_device_info(fake_.sources()).device_id, "guid");
    EXPECT_TRUE(std::filesystem::is_directory(id_file()));
}

// Without arguments build_device_info uses the product's own sources. Nothing here creates the
// data folder beforehand, so finding the file proves that the build made both.
TEST_F(DeviceIdentity, ProductBuildCreatesTheFolderAndKeepsItsIdAcrossBuilds) {
    const DeviceInfo first = build_device_info();
    ASSERT_TRUE(std::filesystem::is_regular_file(id_file()));
    EXPECT_EQ(read_file(id_file()), first.device_id);
    EXPECT_FALSE(first.device_id.empty());
    EXPECT_EQ(build_device_info(), first);
    EXPECT_EQ(first.os, platform::os_label());
}

// The version replaces the high four bits of byte 6 and the variant the top two bits of byte 8;
// all other bits come from the source. With 0xA5, byte 6 becomes 0x45, while byte 8 stays 0xA5
// because its top bits are already 10. With 0xFF they become 0x4f and 0xbf.
TEST(RandomUuid, SetsVersionAndVariantBitsOverAnyBytes) {
    const struct {
        unsigned char fill;
        const char* uuid;
    } cases[] = {
        {0x00, "00000000-0000-4000-8000-000000000000"},
        {0xFF, "ffffffff-ffff-4fff-bfff-ffffffffffff"},
        {0xA5, "a5a5a5a5-a5a5-45a5-a5a5-a5a5a5a5a5a5"},
    };
    for (const auto& c : cases) {
        const auto fixed = [&](std::span<std::byte> out) {
            std::fill(out.begin(), out.end(), std::byte{c.fill});
            return true;
        };
        EXPECT_EQ(random_uuid(fixed), c.uuid);
    }
}

TEST(RandomUuid, SystemSourceGivesDistinctWellFormedIds) {
    // A set drops repeats, so its size reaches 64 only if no two ids were equal.
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string id = random_uuid(platform::fill_random);
        EXPECT_TRUE(is_v4_uuid(id)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 64u);
}

TEST(RandomUuid, FailingSourceStillGivesAnUnpredictableId) {
    // Reports failure and leaves the buffer untouched. Ids built from that buffer alone would
    // repeat, hence the check that two calls differ.
    const auto failing = [](std::span<std::byte>) { return false; };
    const std::string first = random_uuid(failing);
    EXPECT_TRUE(is_v4_uuid(first)) << first;
    EXPECT_NE(random_uuid(failing), first);
}

TEST(DeviceInfoText, JsonIsCompactOrderedAndEscaped) {
    const struct {
        const char* name;
        DeviceInfo info;
        const char* json;
    } cases[] = {
        {"plain",
         {"abc", "desktop", "Debian GNU/Linux 12", "1.0.0"},
         R"({"device_id":"abc","device_type":"desktop","os":"Debian GNU/Linux 12","app_version":"1.0.0"})"},
        {"quote and backslash",
         {"a\\b", "desktop", "W \"x\"", "1.0.0"},
         R"({"device_id":"a\\b","device_type":"desktop","os":"W \"x\"","app_version":"1.0.0"})"},
        {"controls and non-ASCII",
         {"\n\t\x01\x1f", "desktop", "caf\u00e9 \u2603", "1.0.0"},
         "{\"device_id\":\"\\n\\t\\u0001\\u001f\",\"device_type\":\"desktop\",\"os\":\"caf\u00e9 "
         "\u2603\",\"app_version\":\"1.0.0\"}"},
        {"ill-formed UTF-8 does not throw",
         {"a\xff", "desktop", "W", "1.0.0"},
         "{\"device_id\":\"a\xEF\xBF\xBD\",\"device_type\":\"desktop\",\"os\":\"W\",\"app_"
         "version\":"
         "\"1.0.0\"}"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_json(c.info), c.json) << c.name;
}

TEST(DeviceInfoText, DebugTextEscapesLikeADebugPrint) {
    const struct {
        const char* name;
        DeviceInfo info;
        const char* text;
    } cases[] = {
        {"plain",
         {"abc", "desktop", "W", "1.0.0"},
         R"(DeviceInfo { device_id: "abc", device_type: "desktop", os: "W", app_version: "1.0.0" })"},
        {"escapes",
         {std::string("q\"b\\n\nr\rt\tz\0e\x1b"
                      "d\x7f",
                      16),
          "desktop", "caf\u00e9\u0085", "1.0.0"},
         R"(DeviceInfo { device_id: "q\"b\\n\nr\rt\tz\0e\u{1b}d\u{7f}", device_type: "desktop", os: "café\u{85}", app_version: "1.0.0" })"},
    };
    for (const auto& c : cases) EXPECT_EQ(debug_text(c.info), c.text) << c.name;
}

}  // namespace
}  // namespace sorvik
