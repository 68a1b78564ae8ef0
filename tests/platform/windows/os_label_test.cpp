/*
 * Checks the label built from two registry values, the build number as text and the major version
 * as a number. The table test writes or removes both for each row and compares the whole label.
 * The later tests cover a major version of the wrong type and the registry as it stands.
 */
#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "registry_value_guard.hpp"

namespace sorvik {
namespace {

using namespace std::string_literals;

constexpr wchar_t kCurrentVersion[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

struct LabelCase {
    std::optional<std::wstring> build;  // REG_SZ CurrentBuildNumber, nothing = missing
    std::optional<DWORD> major;         // REG_DWORD CurrentMajorVersionNumber, nothing = missing
    const char* expected;
};

// A build of 22000 or more gives 11 whatever the major version says; otherwise the major version
// is shown, or 0 when missing. One leading plus is accepted, but a trailing space or a second sign
// makes the text no number. 4294967295 still counts, while 4294967296 no longer fits 32 bits and
// falls back to 10. The brackets show the text as stored, leading zeros included.
const LabelCase kLabelCases[] = {
    {L"22631"s, 10, "Windows 11 (22631)"},
    {L"22631"s, std::nullopt, "Windows 11 (22631)"},
    {L"19045"s, 10, "Windows 10 (19045)"},
    {L"9600"s, std::nullopt, "Windows 0 (9600)"},
    {std::nullopt, 10, "Windows 10 ()"},
    {L"22000"s, 10, "Windows 11 (22000)"},
    {L"21999"s, 10, "Windows 10 (21999)"},
    {L"+22000"s, 10, "Windows 11 (+22000)"},
    {L"-22000"s, 10, "Windows 10 (-22000)"},
    {L"22000 "s, 10, "Windows 10 (22000 )"},
    {L"++22000"s, 10, "Windows 10 (++22000)"},
    {L"+"s, 10, "Windows 10 (+)"},
    {L"4294967295"s, 10, "Windows 11 (4294967295)"},
    {L"4294967296"s, 10, "Windows 10 (4294967296)"},
    {L"0022000"s, 10, "Windows 11 (0022000)"},
};

TEST(OsLabel, FromBuildNumberAndMajorVersion) {
    for (const auto& c : kLabelCases) {
        SCOPED_TRACE(c.expected);
        // Both values are set or removed for every row, because one left as it was on the machine
        // could decide the label.
        test::RegistryValueGuard build(HKEY_LOCAL_MACHINE, kCurrentVersion, L"CurrentBuildNumber");
        test::RegistryValueGuard major(HKEY_LOCAL_MACHINE, kCurrentVersion,
                                       L"CurrentMajorVersionNumber");
        if (c.build) {
            ASSERT_TRUE(build.set_units(REG_SZ, *c.build + L'\0'));
        } else {
            build.remove();
        }
        if (c.major) {
            ASSERT_TRUE(major.set_dword(*c.major));
        } else {
            major.remove();
        }
        EXPECT_EQ(platform::os_label(), c.expected);
    }
}

TEST(OsLabel, MajorVersionOfAnotherTypeCountsAsMissing) {
    test::RegistryValueGuard build(HKEY_LOCAL_MACHINE, kCurrentVersion, L"CurrentBuildNumber");
    test::RegistryValueGuard major(HKEY_LOCAL_MACHINE, kCurrentVersion,
                                   L"CurrentMajorVersionNumber");
    ASSERT_TRUE(build.set_units(REG_SZ, L"19045\0"s));
    // The text "10" is not converted to a number, so the label shows 0 as it does for a missing
    // value.
    ASSERT_TRUE(major.set_units(REG_SZ, L"10\0"s));
    EXPECT_EQ(platform::os_label(), "Windows 0 (19045)");
}

// The prefix is set to Windows 10 by the test script; the label must come out of its registry.
TEST(OsLabel, FreshPrefixReportsWindows10) {
    // Only the start is compared, since the build number depends on the installation.
    EXPECT_TRUE(platform::os_label().starts_with("Windows 10 (")) << platform::os_label();
}

}  // namespace
}  // namespace sorvik
