/*
 * Builds the device-info script for two permitted origins, the program's own and the platform's,
 * and has the window evaluate it.
 */
#include "app/inject_device_info.hpp"

#include "app/page_scripts.hpp"
#include "shell/local_origin.hpp"

namespace sorvik {

Result<void> inject_device_info(shell::Window& window, const DeviceInjection& injection) {
    return window.evaluate_script(device_info_script(
        injection.device,
        {page_origin(shell::kLocalOrigin), page_origin(injection.platform_origin)}));
}

}  // namespace sorvik
