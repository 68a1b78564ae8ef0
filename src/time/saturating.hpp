// Sums of seconds that stop at the largest value instead of wrapping: a record read from disk may
// hold any number, and a wrapped total would pass for a small one.
#pragma once

#include <cstdint>
#include <limits>

namespace sorvik {

inline constexpr std::uint64_t kSaturatedSeconds = std::numeric_limits<std::uint64_t>::max();

constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > kSaturatedSeconds - b ? kSaturatedSeconds : a + b;
}

}  // namespace sorvik
