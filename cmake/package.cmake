# The Debian package (cpack -G DEB in the build folder): both programs and everything data/ installs,
# under /usr, its library dependencies found from the binaries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Pelora developers")
set(CPACK_PACKAGE_CONTACT "The Pelora developers <pelora@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player of a 1990s CD-ROM adventure game's scene data, with a toolkit")
set(CPACK_PACKAGE_DESCRIPTION
    "Pelora plays the scene data of a 1990s CD-ROM adventure game: its scene files, its voices and CD\n"
    "music, and in play mode the whole game with its choices and saved games, from a disc folder, a\n"
    "CUE sheet or ISO image, or a CD drive. pelora-tool renders, exports, disassembles and builds\n"
    "scene files. A demo show of its own comes with it; the game's data does not.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/pelora/pelora")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The dialogs' font, and ffmpeg for render's videos and compressed track files.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ffmpeg")
# The window's title bar on a Wayland desktop that leaves decorations to its programs (GNOME's).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libdecor-0-plugin-1-cairo")
include(CPack)
