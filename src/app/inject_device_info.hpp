// Hands the device-info page script for a record to the main window's page.
#pragma once

#include <string>

#include "device/device_info.hpp"
#include "shell/request_identity.hpp"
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

// The same identity for the engine to hand out from a page's first request on: the five headers
// (a value a page could not send left out, as the script leaves it out) and the same script.
// `local_origin` is the program's own origin, which the script also lets the identity go to.
Result<shell::PageIdentity> page_identity(const DeviceInjection& injection,
                                          std::string_view local_origin);

}  // namespace sorvik
