# The Debian package: "cpack -G DEB" in a build directory (scripts/package.sh) turns what
# "cmake --install" installs into brindlecast_VERSION_ARCH.deb. Its dependencies on Qt and the
# other shared libraries are those dpkg-shlibdeps finds in the programs.
set(CPACK_PACKAGE_NAME brindlecast)
set(CPACK_PACKAGE_VENDOR "The Brindlecast developers")
set(CPACK_PACKAGE_CONTACT "The Brindlecast developers <packaging@brindlecast.io>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "extract and reinsert the pictures and texts of video games for translation")
set(CPACK_PACKAGE_INSTALL_DIRECTORY brindlecast)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The extended description below the summary; CPack indents its lines for the control file.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Brindlecast takes a game's resources out into ordinary files a translator
edits: the palettes and indexed pictures of an image pack become colour
tables and Windows bitmaps or PNG files, and a reference file and a
translation file become a file of text pairs or a gettext PO file.

A result log records what was taken out; replaying it writes the edits back
into the game's files in place, checked first, safe against a crash and
undoable. The package holds the window program, brindlecast, and the
command-line tool, brindlecast-cli.")

# Debian's documentation files: a copyright notice and the changelog, compressed without a
# time stamp so that two builds of one version give the same package.
set(PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
set(PACKAGE_DATE "Sun, 13 Dec 2026 00:00:00 +0000")
file(WRITE ${PACKAGING_DIR}/changelog
  "brindlecast (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
  "  * Release ${PROJECT_VERSION}.\n\n"
  " -- ${CPACK_PACKAGE_CONTACT}  ${PACKAGE_DATE}\n")
execute_process(COMMAND gzip -9 -n -f ${PACKAGING_DIR}/changelog)
file(WRITE ${PACKAGING_DIR}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: Brindlecast\n\n"
  "Files: *\n"
  "Copyright: 2026 The Brindlecast developers\n"
  "License: proprietary\n"
  " All rights reserved.\n")
install(FILES ${PACKAGING_DIR}/changelog.gz ${PACKAGING_DIR}/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brindlecast)

include(CPack)
