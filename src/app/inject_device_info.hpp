// Hands the device-info page script for a record to the main window's page.
#pragma once

#include <string>

#include "device/device_info.hpp"
#include "result.hpp"
#include "shell/shell.hpp"

namespace sorvik {

// Where the identity may go: the program's own pages (the window says which origin that is) and
// the platform's.
struct DeviceInjection {
    DeviceInfo device;
    std::string platform_origin;
};

// Builds the script and asks the shell to evaluate it; the outcome is the shell's hand-over only,
// and callers ignore it.
Result<void> inject_device_info(shell::Window& window, const DeviceInjection& injection);

}  // namespace sorvik
