/*
 * Re-applies the device-info script after each sleep, locking the window only then, so that
 * waiting never keeps it alive.
 */
#include "app/reinjection_loop.hpp"

#include <thread>

namespace sorvik {

void run_reinjection_loop(ReinjectionLoop loop) {
    while (loop.running->load()) {
        std::this_thread::sleep_for(loop.interval);
        const auto window = loop.window.lock();
        if (!window) return;
        (void)inject_device_info(*window, loop.injection);
    }
}

}  // namespace sorvik
