#pragma once

#include <cstdint>

namespace sorvik {

// Whole seconds since 1970-01-01 00:00:00 UTC, the fraction dropped. A clock set before 1970 is
// fatal: every instant the client records would be meaningless.
std::uint64_t now_seconds();

}  // namespace sorvik
