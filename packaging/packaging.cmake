# The Windows installer, made with NSIS in the Windows cross build.
include(${CMAKE_CURRENT_LIST_DIR}/windows/installer.cmake)

# The Debian package of the client: the program, its web process extension, its desktop entry and
# its icons in the hicolor theme. `cpack -G DEB` in a build tree (or tools/package) writes
# sorvik_<version>_<arch>.deb.
# Only the "client" component goes in, so install rules that other parts of the tree may add
# (tests, tools) never reach the package.
if(CMAKE_CROSSCOMPILING OR NOT TARGET sorvik)
    return()
endif()

include(GNUInstallDirs)
install(TARGETS sorvik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
# The program finds it relative to its own folder: keep both destinations in step.
install(TARGETS sorvik_request_identity LIBRARY DESTINATION ${SORVIK_WEB_EXTENSIONS_INSTALL_DIR}
        COMPONENT client)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/com.sorvik.secure.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT client)
# The manual page and the AppStream metadata name the release, so they are made from templates.
set(_packaging_out ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_LIST_DIR}/sorvik.1.in ${_packaging_out}/sorvik.1 @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/com.sorvik.secure.metainfo.xml.in
               ${_packaging_out}/com.sorvik.secure.metainfo.xml @ONLY)
install(FILES ${_packaging_out}/com.sorvik.secure.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT client)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sorvik COMPONENT client)
# The manual page and the changelog go in compressed, without a time stamp in the gzip header so
# that the same sources give the same package.
find_program(SORVIK_GZIP gzip REQUIRED)
add_custom_command(
    OUTPUT ${_packaging_out}/sorvik.1.gz ${_packaging_out}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_packaging_out}
    COMMAND ${SORVIK_GZIP} -9nc ${_packaging_out}/sorvik.1 > ${_packaging_out}/sorvik.1.gz
    COMMAND ${SORVIK_GZIP} -9nc ${CMAKE_CURRENT_LIST_DIR}/changelog > ${_packaging_out}/changelog.gz
    DEPENDS ${_packaging_out}/sorvik.1 ${CMAKE_CURRENT_LIST_DIR}/changelog
    COMMENT "Compressing the manual page and the changelog")
add_custom_target(sorvik_package_docs ALL
                  DEPENDS ${_packaging_out}/sorvik.1.gz ${_packaging_out}/changelog.gz)
install(FILES ${_packaging_out}/sorvik.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT client)
install(FILES ${_packaging_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sorvik COMPONENT client)
foreach(size 16 32 48 64 128 256 512)
    install(FILES ${PROJECT_SOURCE_DIR}/icons/hicolor/${size}x${size}/apps/sorvik.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            COMPONENT client)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sorvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Sorvik Team")
set(CPACK_PACKAGE_CONTACT "Sorvik Team <support@sorvik.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the Sorvik learning platform")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};client;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_NAME sorvik)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Sorvik Team <support@sorvik.example>")
# The synopsis is the summary above; this is the extended description below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Sorvik opens the courses, practice questions and live classes of the
Sorvik learning platform in a window of its own, gives the platform a device
identity that stays the same from run to run and records the learner's study
time.")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Lessons play through GStreamer, which the engine loads as plugins, so no library names them. What
# every video needs, added to the libraries' dependencies: -base has the player (playbin, type
# finding, app sources and sinks, conversion) and the Opus decoder, -good the MP4 and WebM
# demuxers, VP8 and VP9, HLS and the sound output. The engine's own package depends on both today;
# saying so here keeps the lessons working should it stop.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
# The dashboard carries the few emoji it shows; a system emoji font covers the platform's pages.
# H.264 and AAC, the forms most platforms serve, are decoded by libav (measured: with -base and
# -good alone an MP4 fails with error 4; -bad's lower-ranked openh264 and faad decode it too). -bad
# also has the parsers that streamed (MSE) H.264, VP9 and Opus pass through and WebVTT subtitles,
# and -gl hands video frames to the compositor as GL textures.
# Spelling in text fields is checked with the dictionaries of the learner's languages that are
# installed (WebKit takes the others for none): English at least, or whatever dictionary the learner
# has chosen instead.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-noto-color-emoji, gstreamer1.0-libav, gstreamer1.0-plugins-bad, gstreamer1.0-gl, hunspell-en-us | hunspell-dictionary")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)

# The package against the desktop's conventions (lintian, desktop entry, AppStream, manual page),
# made from this tree in a temporary folder: `ctest -L package`.
if(SORVIK_BUILD_TESTS)
    add_test(NAME package_conventions
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/check-package ${CMAKE_BINARY_DIR})
    set_tests_properties(package_conventions PROPERTIES LABELS package TIMEOUT 180 COST 500)
endif()
