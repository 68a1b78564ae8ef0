// The device identity as the engine hands it out before any page script runs: the request
// headers and the start script.
#pragma once

#include <string_view>

#include "app/inject_device_info.hpp"
#include "result.hpp"
#include "shell/request_identity.hpp"

namespace sorvik {

// The five headers for the platform's requests (a value a page could not send left out, as the
// script leaves it out) and the device-info script, from a page's first request on.
// `local_origin` is the program's own origin, which the script also lets the identity go to.
Result<shell::PageIdentity> page_identity(const DeviceInjection& injection,
                                          std::string_view local_origin);

}  // namespace sorvik
