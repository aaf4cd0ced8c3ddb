# `make package`: a .deb holding exactly what `make install` installs (revori, kiv-sim, their man
# pages and revori's shell completions), under /usr.
set(CPACK_PACKAGE_NAME revori)
set(CPACK_PACKAGE_VENDOR "revori developers")
set(CPACK_PACKAGE_CONTACT "revori developers <revori@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Control the kiv window manager")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "revori is the command-line controller of the kiv tiling window manager: one subcommand per "
  "run, one request over kiv's control socket. The package also holds kiv-sim, a stand-in kiv "
  "for trying revori out, the man pages and the bash, zsh and fish completions.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
# The package ships stripped programs, as Debian packages do; the build tree keeps the symbols.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
