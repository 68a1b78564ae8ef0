# The WebView2 SDK that tools/setup restored into build/nuget, at the version that
# packaging/windows/webview2-sdk.csproj pins. Defines, when found:
#   WebView2::sdk                  headers (an interface target)
#   SORVIK_WEBVIEW2_LOADER_DLL     the 64-bit loader, shipped beside the program
#   SORVIK_WEBVIEW2_LICENSE        the SDK's licence, shipped with the loader
#   SORVIK_WEBVIEW2_SDK_VERSION    the pinned version
# and sets SORVIK_HAVE_WEBVIEW2. Without the SDK the Windows build leaves out the WebView2 window,
# the program and the installer and says so in one line; under CI that is an error.

set(_sorvik_sdk_project ${PROJECT_SOURCE_DIR}/packaging/windows/webview2-sdk.csproj)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_sorvik_sdk_project})
file(STRINGS ${_sorvik_sdk_project} _sorvik_sdk_line
     REGEX "Include=\"Microsoft.Web.WebView2\" Version=\"\\[[0-9.]+\\]\"")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+" SORVIK_WEBVIEW2_SDK_VERSION "${_sorvik_sdk_line}")
if(NOT SORVIK_WEBVIEW2_SDK_VERSION)
    message(FATAL_ERROR "No pinned Microsoft.Web.WebView2 version in ${_sorvik_sdk_project}")
endif()

set(SORVIK_WEBVIEW2_SDK_DIR
    ${PROJECT_SOURCE_DIR}/build/nuget/microsoft.web.webview2/${SORVIK_WEBVIEW2_SDK_VERSION}
    CACHE PATH "The restored Microsoft.Web.WebView2 package")
set(_sorvik_sdk_include ${SORVIK_WEBVIEW2_SDK_DIR}/build/native/include)
set(SORVIK_WEBVIEW2_LOADER_DLL ${SORVIK_WEBVIEW2_SDK_DIR}/build/native/x64/WebView2Loader.dll)
set(SORVIK_WEBVIEW2_LICENSE ${SORVIK_WEBVIEW2_SDK_DIR}/LICENSE.txt)

if(NOT EXISTS ${_sorvik_sdk_include}/WebView2.h OR NOT EXISTS ${SORVIK_WEBVIEW2_LOADER_DLL})
    set(SORVIK_HAVE_WEBVIEW2 OFF)
    set(_sorvik_missing "WebView2 SDK ${SORVIK_WEBVIEW2_SDK_VERSION} not found in ${SORVIK_WEBVIEW2_SDK_DIR}")
    if("$ENV{CI}" STREQUAL "true")
        message(FATAL_ERROR "${_sorvik_missing}: run tools/setup on a machine with the .NET SDK")
    endif()
    message(NOTICE "${_sorvik_missing}: this Windows build leaves out the WebView2 window, the program and the installer (tools/setup restores it where the .NET SDK is installed)")
    return()
endif()
set(SORVIK_HAVE_WEBVIEW2 ON)

# The header includes "EventToken.h", which MinGW-w64 ships in lower case; a folder of the build
# holds a header of that name that includes MinGW's. The same folder holds the runtime version this
# SDK was built with, which the program asks the environment for, as the SDK's own options class
# does.
set(_sorvik_sdk_generated ${CMAKE_BINARY_DIR}/webview2-sdk)
file(CONFIGURE OUTPUT ${_sorvik_sdk_generated}/EventToken.h CONTENT "#include <eventtoken.h>\n")
file(STRINGS ${_sorvik_sdk_include}/WebView2EnvironmentOptions.h _sorvik_target_line
     REGEX "#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION")
string(REGEX MATCH "L\"[0-9.]+\"" SORVIK_WEBVIEW2_TARGET_VERSION "${_sorvik_target_line}")
if(NOT SORVIK_WEBVIEW2_TARGET_VERSION)
    message(FATAL_ERROR "No CORE_WEBVIEW_TARGET_PRODUCT_VERSION in the WebView2 SDK's headers")
endif()
file(CONFIGURE OUTPUT ${_sorvik_sdk_generated}/webview2_sdk_version.hpp CONTENT
"// Written by cmake/webview2-sdk.cmake from the restored SDK.
#pragma once
// The runtime version the SDK @SORVIK_WEBVIEW2_SDK_VERSION@ was built with.
inline constexpr const wchar_t* kWebView2TargetRuntimeVersion = @SORVIK_WEBVIEW2_TARGET_VERSION@;
" @ONLY)

add_library(sorvik_webview2_sdk INTERFACE)
add_library(WebView2::sdk ALIAS sorvik_webview2_sdk)
# As system headers: the generated header is not written for this compiler's warnings.
target_include_directories(sorvik_webview2_sdk SYSTEM INTERFACE ${_sorvik_sdk_include}
                           ${_sorvik_sdk_generated})
