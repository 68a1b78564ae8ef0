# The Debian package of the client: the program, its web process extension, its desktop entry and
# its icons in the hicolor theme. `cpack -G DEB` in a build tree (or tools/package) writes
# sorvik_1.0.0_<arch>.deb.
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
foreach(size 16 32 48 64 128 256 512)
    install(FILES ${PROJECT_SOURCE_DIR}/icons/hicolor/${size}x${size}/apps/sorvik.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            COMPONENT client)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sorvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Sorvik Team")
set(CPACK_PACKAGE_CONTACT "Sorvik Team")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Sorvik - Secure Learning Platform")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};client;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_NAME sorvik)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Sorvik Team")
# The synopsis is the summary above; this is the extended description below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Desktop client of the Sorvik learning platform. It opens the platform's
courses in a window of its own, gives the platform a stable device identity
and records the learner's study time.")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
