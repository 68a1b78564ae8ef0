#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <vector>

#include "platform/platform.hpp"

namespace sorvik {
namespace {

TEST(FillRandom, DrawsDifferAndCoverEveryByteValue) {
    std::array<std::byte, 32> a{}, b{};
    ASSERT_TRUE(platform::fill_random(a));
    ASSERT_TRUE(platform::fill_random(b));
    EXPECT_NE(a, b);

    // One MiB misses a given byte value with probability about e^-4096: never in practice.
    std::vector<std::byte> big(1 << 20);
    ASSERT_TRUE(platform::fill_random(big));
    std::bitset<256> seen;
    for (std::byte v : big) seen.set(static_cast<unsigned>(v));
    EXPECT_TRUE(seen.all());

    EXPECT_TRUE(platform::fill_random({}));
}

}  // namespace
}  // namespace sorvik
