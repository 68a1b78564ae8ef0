# Build-time settings of the client. The program reads nothing at run time: every value here is
# compiled in, and changing one means building again (cmake -D NAME=value, or a preset).

set(SORVIK_PLATFORM_BASE_URL "https://learn.sorvik.example" CACHE STRING
    "Origin of the learning platform: https://host[:port], no path, no trailing slash (http only on a loopback host)")
set(SORVIK_APP_SIGNATURE_SUFFIX "SRVKDESK01" CACHE STRING
    "Ten-character suffix appended to the device id before Base64 in app_signature")
set(SORVIK_SCRIPT_CDN_ORIGIN "https://cdnjs.cloudflare.com" CACHE STRING
    "https origin of the public CDN that serves the icon font to platform pages")
set(SORVIK_AVATAR_ORIGIN "https://ui-avatars.com" CACHE STRING
    "https origin of the avatar-image service named in the content-security policy")

# Intervals, in seconds. Release builds keep the product's values; only test builds shorten them.
set(SORVIK_HEARTBEAT_INTERVAL_S 300 CACHE STRING "Seconds between heartbeat cycles")
set(SORVIK_REINJECT_INTERVAL_S 10 CACHE STRING "Seconds between re-injections of the device-info script")

function(sorvik_require_origin name value allow_loopback_http)
    set(host_re "([A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*")
    set(port_re "(:[0-9]+)?")
    if(value MATCHES "^https://${host_re}${port_re}$")
        return()
    endif()
    if(allow_loopback_http AND value MATCHES "^http://(127\\.[0-9]+\\.[0-9]+\\.[0-9]+|localhost|\\[::1\\])${port_re}$")
        return()
    endif()
    message(FATAL_ERROR "${name} must be an https origin without path or trailing slash "
                        "(http is allowed only on a loopback host); got \"${value}\"")
endfunction()

sorvik_require_origin(SORVIK_PLATFORM_BASE_URL "${SORVIK_PLATFORM_BASE_URL}" TRUE)
sorvik_require_origin(SORVIK_SCRIPT_CDN_ORIGIN "${SORVIK_SCRIPT_CDN_ORIGIN}" FALSE)
sorvik_require_origin(SORVIK_AVATAR_ORIGIN "${SORVIK_AVATAR_ORIGIN}" FALSE)

string(LENGTH "${SORVIK_APP_SIGNATURE_SUFFIX}" _suffix_len)
if(NOT _suffix_len EQUAL 10 OR NOT SORVIK_APP_SIGNATURE_SUFFIX MATCHES "^[ -~]+$")
    message(FATAL_ERROR "SORVIK_APP_SIGNATURE_SUFFIX must be exactly ten printable ASCII characters")
endif()
foreach(_interval SORVIK_HEARTBEAT_INTERVAL_S SORVIK_REINJECT_INTERVAL_S)
    if(NOT ${_interval} MATCHES "^[1-9][0-9]*$")
        message(FATAL_ERROR "${_interval} must be a positive whole number of seconds")
    endif()
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_config.hpp.in
               ${CMAKE_BINARY_DIR}/generated/sorvik/build_config.hpp @ONLY)
