# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE): every time inside the .deb is the
# time of the commit it is built from, so that two builds of one commit give the same bytes.
# A SOURCE_DATE_EPOCH already set wins; then the time that `git archive` wrote into
# packaging/source-date-epoch (make dist); then git's time of the last commit.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
file(STRINGS "${CPACK_REVORI_SOURCE_DIR}/packaging/source-date-epoch" revori_epoch LIMIT_COUNT 1)
# git is asked only when the tree is the top of a checkout, not a tree unpacked inside another.
if(NOT revori_epoch MATCHES "^[0-9]+$")
  execute_process(
    COMMAND git -C "${CPACK_REVORI_SOURCE_DIR}" rev-parse --show-toplevel
    OUTPUT_VARIABLE revori_top
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
  file(REAL_PATH "${CPACK_REVORI_SOURCE_DIR}" revori_source)
  if(revori_top STREQUAL revori_source)
    execute_process(
      COMMAND git -C "${CPACK_REVORI_SOURCE_DIR}" log -1 --format=%ct
      OUTPUT_VARIABLE revori_epoch
      OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
  endif()
endif()
if(revori_epoch MATCHES "^[0-9]+$")
  set(ENV{SOURCE_DATE_EPOCH} "${revori_epoch}")
else()
  message(WARNING "no commit time (not a git checkout nor a `make dist` tree): the package "
                  "carries the build's times and is not reproducible")
endif()

# Run as a script (`cmake -P`, by tools/release.sh), it prints the time it found.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "$ENV{SOURCE_DATE_EPOCH}")
endif()
