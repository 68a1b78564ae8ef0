// Brings the device identity back to whatever document the main window shows, at a fixed pace.
#pragma once

#include <chrono>
#include <memory>

#include "app/inject_device_info.hpp"
#include "run_flag.hpp"
#include "shell/shell.hpp"

namespace sorvik {

struct ReinjectionLoop {
    // Weak, as everywhere the program keeps a window beyond a call: the loop must not keep a
    // closed window's object alive.
    std::weak_ptr<shell::Window> window;
    DeviceInjection injection;
    RunFlag running;
    std::chrono::milliseconds interval;
};

// Until it reads `running` cleared or the window is gone: sleep one interval, re-apply the
// device-info script. A close during the sleep still lets that pass finish.
void run_reinjection_loop(ReinjectionLoop loop);

}  // namespace sorvik
