# Run by cpack on the staged files of the .deb (CPACK_PRE_BUILD_SCRIPTS), after `make install`
# put them in place, to lay them out as Debian policy wants: stripped programs, compressed man
# pages, zsh's completion where Debian's zsh looks, the copyright (in the licence's place) and
# changelog, the lintian overrides, compressed documents, and permissions that do not depend on
# the builder's umask.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(source "${CPACK_REVORI_SOURCE_DIR}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")

# gzip -9n: the best compression, and no file name or time in the header.
function(compress from to)
  execute_process(COMMAND gzip -9nc "${from}" OUTPUT_FILE "${to}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# As dh_strip does: the symbols and the compiler's .comment notes go, nothing the programs run.
file(GLOB programs "${root}/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_REVORI_STRIP}" --strip-all --remove-section=.comment
                  "${program}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(GLOB pages "${root}/share/man/man*/*")
foreach(page IN LISTS pages)
  compress("${page}" "${page}.gz")
  file(REMOVE "${page}")
endforeach()

# Documents over 4 kB are compressed, as Debian policy asks (and dh_compress does); all of them
# are larger. The examples are not, so that the documents' commands run on them as written.
file(GLOB documents "${doc}/*.md")
foreach(document IN LISTS documents)
  compress("${document}" "${document}.gz")
  file(REMOVE "${document}")
endforeach()
# `make install` uses zsh's own default directory, which Debian's zsh does not search.
file(MAKE_DIRECTORY "${root}/share/zsh/vendor-completions")
file(RENAME "${root}/share/zsh/site-functions/_revori" "${root}/share/zsh/vendor-completions/_revori")
file(REMOVE_RECURSE "${root}/share/zsh/site-functions")

# The copyright file in Debian's machine-readable form, from LICENSE: its holder and its terms.
file(READ "${source}/LICENSE" licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)")
  message(FATAL_ERROR "LICENSE has no \"Copyright (c)\" line")
endif()
set(holder "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission is hereby granted" start)
string(SUBSTRING "${licence}" ${start} -1 terms)
string(STRIP "${terms}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")
file(MAKE_DIRECTORY "${doc}")
file(WRITE "${doc}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${CPACK_PACKAGE_NAME}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  "\n"
  "License: Expat\n"
  " ${terms}\n")
# It takes the place of the licence that `make install` puts where other distributions look.
file(REMOVE_RECURSE "${root}/share/licenses")

# The changelog's latest entry must name the version being packed.
file(STRINGS "${source}/packaging/changelog" top LIMIT_COUNT 1)
if(NOT top MATCHES "^${CPACK_PACKAGE_NAME} \\(${CPACK_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with \"${top}\", not an entry for version "
                      "${CPACK_PACKAGE_VERSION}: add one")
endif()
compress("${source}/packaging/changelog" "${doc}/changelog.gz")

file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
file(COPY_FILE "${source}/packaging/lintian-overrides"
     "${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")

file(CHMOD_RECURSE "${CPACK_TEMPORARY_DIRECTORY}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                           WORLD_READ WORLD_EXECUTE)
file(GLOB example_scripts "${doc}/examples/*.sh")
file(CHMOD ${programs} ${example_scripts}
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                 WORLD_EXECUTE)
