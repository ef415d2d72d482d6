# Debian packages through CPack, one per kind of user: "tavrix-headless" (the runner and what it
# needs, for servers: no window system), "tavrix" (the window program and the bundled plug-ins,
# on top of tavrix-headless) and "tavrix-dev" (the plug-in SDK). scripts/package builds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrix)
set(CPACK_PACKAGE_VENDOR "Tavrix developers")
set(CPACK_PACKAGE_CONTACT "Tavrix developers <tavrix@users.noreply.github.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "many Battle.net chat bots in one program")
# The package holds what the build was configured for, so the paths compiled into the program
# (the private library folder, the unit's ExecStart) match where the files land.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tavrix-headless tavrix tavrix-dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A component's DEPENDS becomes "package (= version)" in its Depends.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_TAVRIX-HEADLESS_PACKAGE_NAME tavrix-headless)
# The script runtime (in Scripts, and in Murmex of the window package on top of this one) reads
# the script engine's heap through Qt's private classes: only the Qt Qml it was built with may
# run it (Debian's libqt6qml6 provides its exact version as this name).
find_package(Qt6 REQUIRED COMPONENTS Qml)
set(CPACK_DEBIAN_TAVRIX-HEADLESS_PACKAGE_DEPENDS "qt6-declarative-abi (= ${Qt6Qml_VERSION})")
set(CPACK_DEBIAN_TAVRIX-HEADLESS_DESCRIPTION "many Battle.net chat bots in one process, without windows
Tavrix runs many Battle.net chat bots in one process: each profile logs on as
one of seven game clients, enters chat, joins its channel and stays connected,
directly or through SOCKS4/5.

This package holds what a server needs: the runner tavrix-headless with its
manual page and the systemd unit tavrix-headless@, the hashing library of the
logon, the plug-in Scripts, which runs each bot's JavaScript, with example
scripts, the README and an example profile. It needs no window system.")

# Its postinst creates the units' system user.
set(CPACK_DEBIAN_TAVRIX-HEADLESS_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/dist/debian/tavrix-headless/postinst)
set(CPACK_DEBIAN_TAVRIX-HEADLESS_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_TAVRIX_PACKAGE_NAME tavrix)
set(CPACK_COMPONENT_TAVRIX_DEPENDS tavrix-headless)
# The profile and the home folder open in the desktop's editor and file browser through it.
set(CPACK_DEBIAN_TAVRIX_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_TAVRIX_DESCRIPTION "window to run and watch many Battle.net chat bots
Tavrix runs many Battle.net chat bots in one process: each profile logs on as
one of seven game clients, enters chat, joins its channel and stays connected,
directly or through SOCKS4/5.

This package holds the window program tavrix, which lists the profiles with
their status lines and connects, edits and equips them, with its manual page,
desktop entry, icons and AppStream metadata, the chat window plug-in Murmex
and the log window of the Scripts plug-in.")

set(CPACK_DEBIAN_TAVRIX-DEV_PACKAGE_NAME tavrix-dev)
set(CPACK_DEBIAN_TAVRIX-DEV_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_TAVRIX-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_TAVRIX-DEV_PACKAGE_DEPENDS "qt6-base-dev")
set(CPACK_DEBIAN_TAVRIX-DEV_DESCRIPTION "plug-in SDK for the Battle.net chat bots of tavrix
This package holds the header-only plug-in contract as the CMake package
TavrixSDK: find_package(TavrixSDK) gives the target Tavrix::SDK and the
function tavrix_add_plugin, which builds a loadable plug-in. An example
plug-in comes with it.")

include(CPack)
