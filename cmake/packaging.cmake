# `make package`: a .deb holding what `make install` installs (revori, kiv-sim, their man pages,
# revori's shell completions, the documents and the examples) under /usr, laid out as Debian policy wants by
# packaging/deb_layout.cmake, with the copyright and changelog. Two builds of one commit give the
# same bytes: times come from the commit (packaging/source_date.cmake), and nothing else in the
# package depends on the build's directory, time or umask.
set(CPACK_PACKAGE_NAME revori)
set(CPACK_PACKAGE_VENDOR "the revori authors")
set(REVORI_PACKAGE_MAINTAINER "the revori authors <revori@example.org>"
  CACHE STRING "The Maintainer field of the .deb: a name and an address")
set(CPACK_PACKAGE_CONTACT "${REVORI_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Control the kiv window manager")
# Debian's extended description: lines under 80 columns, paragraphs apart by an empty line.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "revori is the command-line controller of the kiv tiling window manager: a\n"
  "key binding or a script runs it with one subcommand, it sends one request\n"
  "over kiv's control socket, and it prints the reply and exits with a status\n"
  "that scripts can trust.\n"
  "\n"
  "The package also holds kiv-sim, a stand-in kiv for trying revori and\n"
  "scripts without the window manager, the man pages, and the completions for\n"
  "bash, zsh and fish.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
# packaging/deb_layout.cmake strips the programs, as Debian packages do; the build tree keeps
# the symbols.
set(CPACK_STRIP_FILES OFF)
set(CPACK_REVORI_STRIP "${CMAKE_STRIP}")
set(CPACK_REVORI_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/packaging/source_date.cmake")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/deb_layout.cmake")
# revori_<version>_<dpkg's architecture>.deb, the version from project().
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends lists what kiv-sim links dynamically; revori is static and needs nothing.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
