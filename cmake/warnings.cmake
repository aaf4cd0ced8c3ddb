# Warning flags gathered once and applied per target, to our own targets only: code of others
# compiled in the tree (GoogleTest built from its sources in a cross build) keeps its own flags.
#
# REVORI_WERROR makes every warning an error. It is on in a git checkout, which is where
# contributors build and where CI starts, and wherever the environment variable CI is set (CI
# services set it, and .ci/run is run so), which covers `make distcheck`'s build of the tarball
# in CI: a contributor's build and CI's stop on the same warnings. The one deliberate difference
# is a build from the `make dist` tarball outside CI, as distributions build the packages
# (the RPM recipe and PKGBUILD in packaging/): there it is off, so that a newer compiler, which
# may warn of new things, still builds the release. -DREVORI_WERROR=ON or OFF overrides either.
if((DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "") OR EXISTS "${PROJECT_SOURCE_DIR}/.git")
  set(revori_werror_default ON)
else()
  set(revori_werror_default OFF)
endif()
option(REVORI_WERROR
       "Make every warning of our own code an error (default: on in a git checkout and in CI)"
       ${revori_werror_default})

# A switch over one of our enumerations that misses an enumerator (and has no default) is an
# error in every build, whatever REVORI_WERROR says: a new enumerator must be handled wherever
# its enumeration is switched on, and no compiler is too new for that.
set(REVORI_WARNINGS -Wall -Wextra -Wpedantic -Werror=switch)
if(REVORI_WERROR)
  list(APPEND REVORI_WARNINGS -Werror)
endif()

# Our own targets' flags: the warnings above and, in the sanitizer build (REVORI_SANITIZE, which
# `make ... SANITIZE=1` and CI's `make distcheck SANITIZE=1` configure, and REVORI_FUZZ turns
# on), the product's assertions. A Release build defines NDEBUG for every target; undefining it
# after that, for ours alone, keeps the asserts of src/ and sim/ (the accessors' contracts in
# protocol.h among them) in the one build whose tests run under the sanitizers anyway. Every
# other build, the release and the packages among them, keeps NDEBUG and its bytes.
function(revori_warnings target)
  target_compile_options(${target} PRIVATE ${REVORI_WARNINGS})
  if(REVORI_SANITIZE)
    target_compile_options(${target} PRIVATE -UNDEBUG)
  endif()
endfunction()
