# The Debian package: `cpack -G DEB` in any tree. It installs what `cmake --install` does, always
# under /usr as Debian's policy wants, whatever the tree's own prefix (/usr/local by default): the
# folders below the prefix are relative, the program finds its helpers relative to its own folder, and
# the manual pages name the folder of the prefix they are installed into (man/CMakeLists.txt).

# Debian's documentation files: a native package keeps its changelog as changelog.gz.
set(LIVRIX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/livrix)
string(TIMESTAMP LIVRIX_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/deb/changelog.in ${PROJECT_BINARY_DIR}/deb/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/deb/changelog.gz
  COMMAND gzip -9 -n -k -f changelog
  DEPENDS ${PROJECT_BINARY_DIR}/deb/changelog
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/deb
  VERBATIM)
add_custom_target(livrix_package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/deb/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/deb/copyright ${PROJECT_BINARY_DIR}/deb/changelog.gz
        DESTINATION ${LIVRIX_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME livrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Livrix Team")
set(CPACK_PACKAGE_CONTACT "Livrix Team <livrix@example.org>")
set(LIVRIX_PACKAGE_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX ${LIVRIX_PACKAGE_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://livrix.example.org/")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the programs link come from dpkg-shlibdeps. Qt loads its window-system plugins at run
# time, which no library scan sees: X11 needs qt6-qpa-plugins, a native Wayland window qt6-wayland
# (without it Qt falls back to X11 through XWayland). The windows' fonts are the Liberation fonts.
# A painter's own converter and batch programs are mostly DOS programs, which run in DOSBox; Windows
# ones run in Wine, which fewer need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, fonts-liberation, dosbox")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "convert GP2 car pictures between JAM files and bitmaps
Livrix is a small desktop front end for painters of the car pictures of the
racing game GP2. It picks a car file (a JAM file or a Windows bitmap),
converts it with an outside converter, converts all fourteen car files of a
directory with a batch program, shows a picture at 1:1, 2:1 or 3:1, and opens
it in the user's bitmap editor.
.
A converter (varnex) and the two batch programs are installed with it, in
${LIVRIX_PACKAGE_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/livrix, so that every command works at once.")

include(CPack)
