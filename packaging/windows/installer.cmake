# The Windows installer: makensis (NSIS) makes sorvik-setup-<version>.exe in the build tree from
# installer.nsi, the program, the WebView2 loader and the loader's licence (target
# sorvik_installer, built by default). Only the Windows cross build with the WebView2 SDK has a
# program to install.
if(NOT (WIN32 AND CMAKE_CROSSCOMPILING AND SORVIK_HAVE_WEBVIEW2 AND TARGET sorvik))
    return()
endif()

find_program(SORVIK_MAKENSIS makensis REQUIRED)

set(SORVIK_INSTALLER ${CMAKE_BINARY_DIR}/sorvik-setup-${PROJECT_VERSION}.exe)
set(_installer_script ${CMAKE_CURRENT_LIST_DIR}/installer.nsi)
set(_installer_icon ${PROJECT_SOURCE_DIR}/icons/icon.ico)
# The loader comes straight from the SDK: the copy beside the program in the build tree is the
# same file.
add_custom_command(
    OUTPUT ${SORVIK_INSTALLER}
    COMMAND ${SORVIK_MAKENSIS} -NOCONFIG -V2 -WX
            -DVERSION=${PROJECT_VERSION}
            -DPROGRAM=$<TARGET_FILE:sorvik>
            -DLOADER=${SORVIK_WEBVIEW2_LOADER_DLL}
            -DLOADER_LICENSE=${SORVIK_WEBVIEW2_LICENSE}
            -DICON=${_installer_icon}
            -DOUTFILE=${SORVIK_INSTALLER}
            ${_installer_script}
    DEPENDS sorvik ${_installer_script} ${SORVIK_WEBVIEW2_LOADER_DLL} ${SORVIK_WEBVIEW2_LICENSE}
            ${_installer_icon}
    COMMENT "Making the Windows installer sorvik-setup-${PROJECT_VERSION}.exe"
    VERBATIM)
add_custom_target(sorvik_installer ALL DEPENDS ${SORVIK_INSTALLER})

# Its test under Wine (label "installer"). From here rather than from tests/: that folder is read
# before this file has made the installer's target.
if(SORVIK_BUILD_TESTS)
    add_subdirectory(${PROJECT_SOURCE_DIR}/tests/installer ${CMAKE_BINARY_DIR}/tests/installer)
endif()
