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
# The dashboard's session recorder: periodic save, sync check and the unsynced time that makes the
# check sync, and the learner's idle time that ends a session.
set(SORVIK_SAVE_INTERVAL_S 300 CACHE STRING "Seconds between saves of the running session")
set(SORVIK_SYNC_CHECK_INTERVAL_S 3600 CACHE STRING "Seconds between checks whether a sync is due")
set(SORVIK_MIN_SYNC_TIME_S 60 CACHE STRING "Seconds of unsynced time that make the sync check upload")
set(SORVIK_INACTIVITY_TIMEOUT_S 300 CACHE STRING "Seconds without activity that end a session")
# Learning time on the platform's own pages is recorded by the program (the dashboard records its
# own). A platform that wants dashboard time only turns it off.
option(SORVIK_RECORD_PLATFORM_TIME "Record learning time on platform pages too" ON)
if(SORVIK_RECORD_PLATFORM_TIME)
    set(SORVIK_RECORD_PLATFORM_TIME_BOOL true)
else()
    set(SORVIK_RECORD_PLATFORM_TIME_BOOL false)
endif()
# Longest wait for one request to the platform (heartbeat or time upload), connection included.
set(SORVIK_HTTP_TIMEOUT_S 30 CACHE STRING "Seconds one request to the platform may take in total")

# End-to-end tests drive the program through WebKitWebDriver. That remote control must never reach
# a build that talks to a real platform, so it is refused unless the platform is on this machine.
option(SORVIK_ENABLE_AUTOMATION "Let WebKitWebDriver control the window (test builds only)" OFF)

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
foreach(_interval SORVIK_HEARTBEAT_INTERVAL_S SORVIK_REINJECT_INTERVAL_S SORVIK_SAVE_INTERVAL_S
                  SORVIK_SYNC_CHECK_INTERVAL_S SORVIK_MIN_SYNC_TIME_S SORVIK_INACTIVITY_TIMEOUT_S
                  SORVIK_HTTP_TIMEOUT_S)
    if(NOT ${_interval} MATCHES "^[1-9][0-9]*$")
        message(FATAL_ERROR "${_interval} must be a positive whole number of seconds")
    endif()
endforeach()

if(SORVIK_ENABLE_AUTOMATION AND NOT SORVIK_PLATFORM_BASE_URL MATCHES
                                   "^http://(127\\.[0-9]+\\.[0-9]+\\.[0-9]+|localhost|\\[::1\\])(:[0-9]+)?$")
    message(FATAL_ERROR "SORVIK_ENABLE_AUTOMATION is for test builds against a platform on this "
                        "machine (an http://127.x.x.x, localhost or [::1] base URL); got \"${SORVIK_PLATFORM_BASE_URL}\"")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_config.hpp.in
               ${CMAKE_BINARY_DIR}/generated/sorvik/build_config.hpp @ONLY)
