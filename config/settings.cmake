# Build-time settings of the client. The program reads nothing at run time: every value here is
# compiled in, and changing one means building again (cmake -D NAME=value, or a preset).
#
# Each setting is declared here with its check; its default is in setting_defaults.json, which the
# dashboard's unit tests read as well. The numbers that both recorders, the program's and the
# dashboard's, hold to in every build are declared here too, with their values in constants.json
# for the same reason. The values a build uses are written once for each kind of reader, under
# generated/sorvik/ in the build tree:
#   build_config.hpp  the program
#   settings.json     the dashboard's build (Vite) and the end-to-end tests

set(_sorvik_defaults_file ${CMAKE_CURRENT_LIST_DIR}/setting_defaults.json)
file(READ ${_sorvik_defaults_file} _sorvik_defaults)
set(_sorvik_constants_file ${CMAKE_CURRENT_LIST_DIR}/constants.json)
file(READ ${_sorvik_constants_file} _sorvik_constants)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${_sorvik_defaults_file} ${_sorvik_constants_file})
set(_sorvik_written "")

# sorvik_setting(NAME TEXT|SECONDS|SWITCH "description"): a cache entry that `-D NAME=value` or a
# preset overrides. SECONDS must be a positive whole number; a SWITCH is ON or OFF.
function(sorvik_setting name kind description)
    string(JSON default GET "${_sorvik_defaults}" ${name})
    if(kind STREQUAL "SWITCH")
        option(${name} "${description}" ${default})
    else()
        set(${name} "${default}" CACHE STRING "${description}")
    endif()
    if(kind STREQUAL "SECONDS" AND NOT ${name} MATCHES "^[1-9][0-9]*$")
        message(FATAL_ERROR "${name} must be a positive whole number of seconds")
    endif()
    set(_sorvik_kind_${name} ${kind} PARENT_SCOPE)
    set(_sorvik_written ${_sorvik_written} ${name} PARENT_SCOPE)
endfunction()

# A value that is the same in every build: written for the readers, never overridden.
function(sorvik_constant name value)
    set(${name} "${value}" PARENT_SCOPE)
    set(_sorvik_kind_${name} TEXT PARENT_SCOPE)
    set(_sorvik_written ${_sorvik_written} ${name} PARENT_SCOPE)
endfunction()

# sorvik_shared_constant(NAME SECONDS|COUNT): a positive whole number, the same in every build, that
# the program and the dashboard both use; its value is in constants.json. Never overridden: a
# `-D NAME=value` leaves it as it is.
function(sorvik_shared_constant name kind)
    string(JSON value GET "${_sorvik_constants}" ${name})
    if(NOT value MATCHES "^[1-9][0-9]*$")
        message(FATAL_ERROR "${name} in constants.json must be a positive whole number")
    endif()
    set(${name} "${value}" PARENT_SCOPE)
    set(_sorvik_kind_${name} ${kind} PARENT_SCOPE)
    set(_sorvik_written ${_sorvik_written} ${name} PARENT_SCOPE)
endfunction()

sorvik_setting(SORVIK_PLATFORM_BASE_URL TEXT
    "Origin of the learning platform: https://host[:port], no path, no trailing slash (http only on a loopback host)")
sorvik_setting(SORVIK_APP_SIGNATURE_SUFFIX TEXT
    "Ten-character suffix appended to the device id before Base64 in app_signature")
sorvik_setting(SORVIK_SCRIPT_CDN_ORIGIN TEXT
    "https origin of the public CDN that serves the icon font to platform pages")
sorvik_setting(SORVIK_AVATAR_ORIGIN TEXT
    "https origin of the avatar-image service named in the content-security policy")

# Intervals, in seconds. Release builds keep the product's values; only test builds shorten them.
sorvik_setting(SORVIK_HEARTBEAT_INTERVAL_S SECONDS "Seconds between heartbeat cycles")
sorvik_setting(SORVIK_REINJECT_INTERVAL_S SECONDS "Seconds between re-injections of the device-info script")
# The dashboard's session recorder: periodic save, sync check and the unsynced time that makes the
# check sync, and the learner's idle time that ends a session.
sorvik_setting(SORVIK_SAVE_INTERVAL_S SECONDS "Seconds between saves of the running session")
sorvik_setting(SORVIK_SYNC_CHECK_INTERVAL_S SECONDS "Seconds between checks whether a sync is due")
sorvik_setting(SORVIK_MIN_SYNC_TIME_S SECONDS "Seconds of unsynced time that make the sync check upload")
sorvik_setting(SORVIK_INACTIVITY_TIMEOUT_S SECONDS "Seconds without activity that end a session")
# Learning time on the platform's own pages is recorded by the program (the dashboard records its
# own). A platform that wants dashboard time only turns it off.
sorvik_setting(SORVIK_RECORD_PLATFORM_TIME SWITCH "Record learning time on platform pages too")
# Longest wait for one request to the platform (heartbeat or time upload), connection included.
sorvik_setting(SORVIK_HTTP_TIMEOUT_S SECONDS "Seconds one request to the platform may take in total")

# End-to-end tests drive the program through WebKitWebDriver. That remote control must never reach
# a build that talks to a real platform, so it is refused unless the platform is on this machine.
sorvik_setting(SORVIK_ENABLE_AUTOMATION SWITCH "Let WebKitWebDriver control the window (test builds only)")

# The release, from project() in the top CMakeLists.txt.
sorvik_constant(SORVIK_APP_VERSION "${PROJECT_VERSION}")
# The label the program, its setup and its commands find the one window by.
sorvik_constant(SORVIK_MAIN_WINDOW_LABEL "main")
# The program's own origin: the dashboard's files, compiled in, answered through a scheme of its
# own. Platform pages name it in full to come back.
sorvik_constant(SORVIK_LOCAL_ORIGIN "sorvik://localhost")
# The address on the program's origin that the floating bar's "Open in browser" goes to: never
# shown, the program opens the platform page the window shows in the desktop's browser instead.
sorvik_constant(SORVIK_OPEN_IN_BROWSER_PATH "/open-in-browser")
# The rules both session recorders keep: a session shorter than this is not saved; a sync with
# less unsynced time than this has nothing worth sending; this long after the last sync the next
# one is due whatever the unsynced time; a record holds at most this many sessions (past it the
# program's store combines the oldest).
sorvik_shared_constant(SORVIK_SHORTEST_SESSION_S SECONDS)
sorvik_shared_constant(SORVIK_SMALLEST_SYNC_S SECONDS)
sorvik_shared_constant(SORVIK_SYNC_INTERVAL_S SECONDS)
sorvik_shared_constant(SORVIK_MAX_SESSIONS COUNT)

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

if(SORVIK_ENABLE_AUTOMATION AND NOT SORVIK_PLATFORM_BASE_URL MATCHES
                                   "^http://(127\\.[0-9]+\\.[0-9]+\\.[0-9]+|localhost|\\[::1\\])(:[0-9]+)?$")
    message(FATAL_ERROR "SORVIK_ENABLE_AUTOMATION is for test builds against a platform on this "
                        "machine (an http://127.x.x.x, localhost or [::1] base URL); got \"${SORVIK_PLATFORM_BASE_URL}\"")
endif()

# Each value as a literal of its kind: C++ and JSON both spell a switch true or false, and a JSON
# string escapes what it must.
set(_sorvik_json "")
set(_sorvik_separator "")
foreach(_name IN LISTS _sorvik_written)
    if(_sorvik_kind_${_name} STREQUAL "SWITCH")
        if(${_name})
            set(${_name}_BOOL true)
        else()
            set(${_name}_BOOL false)
        endif()
        set(_literal ${${_name}_BOOL})
    elseif(_sorvik_kind_${_name} MATCHES "^(SECONDS|COUNT)$")
        set(_literal ${${_name}})
    else()
        string(REPLACE "\\" "\\\\" _literal "${${_name}}")
        string(REPLACE "\"" "\\\"" _literal "${_literal}")
        set(_literal "\"${_literal}\"")
    endif()
    string(APPEND _sorvik_json "${_sorvik_separator}\n  \"${_name}\": ${_literal}")
    set(_sorvik_separator ",")
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_config.hpp.in
               ${CMAKE_BINARY_DIR}/generated/sorvik/build_config.hpp @ONLY)
set(SORVIK_SETTINGS_JSON ${CMAKE_BINARY_DIR}/generated/sorvik/settings.json)
file(CONFIGURE OUTPUT ${SORVIK_SETTINGS_JSON} CONTENT "{@_sorvik_json@\n}\n" @ONLY)
