/*
 * Turns the system clock into an unsigned count of seconds.
 */
#include "clock.hpp"

#include <chrono>

#include "fatal.hpp"

namespace sorvik {

std::uint64_t now_seconds() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    // Tests the unrounded value, since the cast truncates toward zero: half a second before 1970
    // would become 0 and pass.
    if (since_epoch.count() < 0) fatal("System clock is set before 1970-01-01");
    return static_cast<std::uint64_t>(seconds);
}

}  // namespace sorvik
