// Brings the device identity back to whatever document the main window shows, at a fixed pace.
#pragma once

#include <chrono>
#include <memory>

#include "app/inject_device_info.hpp"
#include "app_state.hpp"
#include "shell/shell.hpp"

namespace sorvik {

struct ReinjectionLoop {
    std::shared_ptr<shell::Window> window;
    DeviceInjection injection;
    RunFlag running;
    std::chrono::milliseconds interval;
};

// Until it reads `running` cleared: sleep one interval, re-apply the device-info script. A close
// during the sleep still lets that pass finish.
void run_reinjection_loop(ReinjectionLoop loop);

}  // namespace sorvik
