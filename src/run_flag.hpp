// The flag every background loop of a run reads to know when to end.
#pragma once

#include <atomic>
#include <memory>

namespace sorvik {

// Cleared once, on the first close request; the background loops end when they next read it.
// Shared, because detached threads hold it past the frame that made it.
using RunFlag = std::shared_ptr<std::atomic<bool>>;

inline RunFlag make_run_flag() { return std::make_shared<std::atomic<bool>>(true); }

}  // namespace sorvik
