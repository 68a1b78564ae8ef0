/*
 * Builds the identity in two forms from one device record: request headers bound to the platform's
 * origin, and a script that is also given the program's own origin.
 */
#include "app/page_identity.hpp"

#include <utility>

#include "app/page_scripts.hpp"
#include "device/device_headers.hpp"
#include "shell/origin.hpp"

namespace sorvik {

Result<shell::PageIdentity> page_identity(const DeviceInjection& injection,
                                          std::string_view local_origin) {
    shell::HeaderList headers;
    // An unsendable value drops only its own header; the others still go out.
    for (auto& [name, value] : identity_headers(injection.device))
        if (shell::sendable_header_value(value)) headers.emplace_back(name, std::move(value));
    auto requests =
        shell::make_request_identity(page_origin(injection.platform_origin), std::move(headers));
    // Without a request identity no script is returned either.
    if (!requests) return make_error(requests.error());
    return shell::PageIdentity{
        std::move(*requests),
        device_info_script(injection.device,
                           {page_origin(local_origin), page_origin(injection.platform_origin)})};
}

}  // namespace sorvik
