# Where `cmake --install` puts the program, and the Debian package made from
# the same rules (`cpack -G DEB` in the build directory).
include(GNUInstallDirs)

install(TARGETS tarnwick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES doc/tarnwick.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md doc/GUIDE.md examples/demo.mod packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/tarnwick.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/tarnwick.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(TARNWICK_MAINTAINER "Tarnwick <no-reply@tarnwick.invalid>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR "The Tarnwick developers")
set(CPACK_PACKAGE_CONTACT "${TARNWICK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DOS-style player and editor of MOD music modules")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries come from shlibdeps, but for SDL2, which the program loads
# itself when it opens a window or a device; the window draws with the console
# font Uni2-VGA8.psf.gz, which this package brings.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0, console-setup-linux")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tarnwick is a full-screen text-mode program that opens, shows and plays
music modules of the MOD family (1 to 32 channels, 15 or 31 samples), and
edits their song title, sample attributes and patterns. It draws an 80 x 50
text screen in the terminal or a window of its own, with pull-down menus,
panes for the pattern, the sequence and the samples, and mouse support, and
plays through the audio device with SDL2. It can also render a module into
a WAV or FLAC file.")
# Read by the script below, which runs on the staged files.
set(CPACK_TARNWICK_SOURCE_DIR "${CMAKE_SOURCE_DIR}")
set(CPACK_TARNWICK_SANITIZE "${TARNWICK_SANITIZE}")
set(CPACK_TARNWICK_MANDIR "${CMAKE_INSTALL_MANDIR}")
set(CPACK_TARNWICK_DOCDIR "${CMAKE_INSTALL_DOCDIR}")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_SOURCE_DIR}/packaging/DebianFiles.cmake")
include(CPack)
