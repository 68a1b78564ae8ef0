/*
 * Checks how the machine identity is read from the MachineGuid registry value. One test writes raw
 * units under several registry types and compares the decoded UTF-8; another stores a number and
 * then removes the value. The last two read the registry as it stands.
 */
#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "platform/windows/registry.hpp"
#include "registry_value_guard.hpp"

namespace sorvik {
namespace {

using namespace std::string_literals;

struct GuidCase {
    const char* name;
    DWORD type;
    // The units are stored exactly as given, so terminators are spelled out, and the s suffix
    // keeps NULs inside a literal. Trailing NULs are dropped and inner ones become line feeds:
    // first\0second\0\0 gives two lines.
    std::wstring units;
    // Nothing means that the type is refused, which differs from an empty string: an empty REG_SZ
    // still yields a value.
    std::optional<std::string> expected;
};

// Trimming belongs to the portable device identity build; here only the decoding rules.
const GuidCase kGuidCases[] = {
    {"plain", REG_SZ, L"9f6c3c1e-1b2a-4c1d-9e7f-0a1b2c3d4e5f\0"s,
     "9f6c3c1e-1b2a-4c1d-9e7f-0a1b2c3d4e5f"},
    {"spaces_and_trailing_nuls_kept_for_trimming", REG_SZ, L"  guid-with-spaces \0\0\0"s,
     "  guid-with-spaces "},
    {"no_terminator", REG_SZ, L"abc"s, "abc"},
    {"expand_sz_not_expanded", REG_EXPAND_SZ, L"%SystemRoot%-id\0"s, "%SystemRoot%-id"},
    {"multi_sz_nuls_become_line_feeds", REG_MULTI_SZ, L"first\0second\0\0"s, "first\nsecond"},
    {"ill_formed_utf16_becomes_replacement", REG_SZ, L"a\xD800z\xDC00\0"s,
     "a\xEF\xBF\xBDz\xEF\xBF\xBD"},
    {"surrogate_pair_decoded", REG_SZ, L"\xD83C\xDF93\0"s, "\xF0\x9F\x8E\x93"},
    {"empty", REG_SZ, L""s, ""},
    {"binary_refused", REG_BINARY, L"abc"s, std::nullopt},
};

TEST(MachineIdentity, DecodesEachAcceptedTypeAndRefusesOthers) {
    for (const auto& c : kGuidCases) {
        SCOPED_TRACE(c.name);
        test::RegistryValueGuard guard(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography",
                                       L"MachineGuid");
        ASSERT_TRUE(guard.set_units(c.type, c.units));
        EXPECT_EQ(platform::machine_identity(), c.expected);
    }
}

TEST(MachineIdentity, DwordOrMissingValueGivesNothing) {
    test::RegistryValueGuard guard(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography",
                                   L"MachineGuid");
    ASSERT_TRUE(guard.set_dword(0x12345678));
    EXPECT_EQ(platform::machine_identity(), std::nullopt);
    // The value now goes from a wrong type to absent, and both must give the same empty result.
    guard.remove();
    EXPECT_EQ(platform::machine_identity(), std::nullopt);
}

TEST(MachineIdentity, FreshPrefixHasAGuid) {
    const auto id = platform::machine_identity();
    ASSERT_TRUE(id.has_value());
    // 32 digits and 4 hyphens make 36.
    EXPECT_EQ(id->size(), 36u) << *id;
}

TEST(RegistryKeys, MissingKeyCannotBeOpened) {
    EXPECT_EQ(platform::windows::open_machine_key(L"SOFTWARE\\Sorvik\\No Such Key"), nullptr);
}

}  // namespace
}  // namespace sorvik
