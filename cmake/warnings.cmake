# Warning flags gathered once and applied per target, to our own targets only: code of others
# compiled in the tree (GoogleTest built from its sources in a cross build) keeps its own flags.
#
# REVORI_WERROR makes every warning an error. It is on where CI runs (the environment variable CI
# set, as CI services set it and .ci/run is run), so that no warning lands; elsewhere it is off,
# so that a release built from the tarball with a newer compiler, which may warn of new things,
# still builds. Turn it on for a local build with -DREVORI_WERROR=ON.
if(DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "")
  set(revori_werror_default ON)
else()
  set(revori_werror_default OFF)
endif()
option(REVORI_WERROR "Make every warning of our own code an error (default: on in CI)"
       ${revori_werror_default})

set(REVORI_WARNINGS -Wall -Wextra -Wpedantic)
if(REVORI_WERROR)
  list(APPEND REVORI_WARNINGS -Werror)
endif()

function(revori_warnings target)
  target_compile_options(${target} PRIVATE ${REVORI_WARNINGS})
endfunction()
