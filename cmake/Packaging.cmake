# Debian packages through CPack: "tavrix" (the program) and "tavrix-dev" (the plug-in SDK),
# named tavrix_<version>_amd64.deb and tavrix-dev_<version>_all.deb. scripts/package builds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrix)
set(CPACK_PACKAGE_VENDOR "Tavrix developers")
set(CPACK_PACKAGE_CONTACT "Tavrix developers <tavrix@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "many Battle.net chat bots in one program")
# The package holds what the build was configured for, so the paths compiled into the program
# (the private library folder, the unit's ExecStart) match where the files land.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tavrix tavrix-dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_TAVRIX_PACKAGE_NAME tavrix)
set(CPACK_COMPONENT_TAVRIX_DESCRIPTION "many Battle.net chat bots in one program
 Tavrix runs many Battle.net chat bots in one process: each profile logs on as one of the
 seven game clients, enters chat, joins its channel and stays connected, directly or through
 SOCKS4/5. The package holds the headless runner with its systemd unit and the hashing library.")

set(CPACK_DEBIAN_TAVRIX-DEV_PACKAGE_NAME tavrix-dev)
set(CPACK_DEBIAN_TAVRIX-DEV_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_TAVRIX-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_TAVRIX-DEV_PACKAGE_DEPENDS "qt6-base-dev")
set(CPACK_COMPONENT_TAVRIX-DEV_DESCRIPTION "plug-in SDK for Tavrix
 The header-only plug-in contract of Tavrix as the CMake package TavrixSDK
 (find_package(TavrixSDK) gives the target Tavrix::SDK), with an example plug-in.")

include(CPack)
