# Whether the tests are built, in revori_tests (ON or OFF). They need GoogleTest, which neither
# program does: `make demo` and `make install` must work with g++, CMake and make alone, so by
# default (AUTO) the tests are built when GoogleTest is there and left out with a note when it is
# not. REVORI_TESTS=ON, as `make test`, `make test-scalar` and `make test-cross` set it, makes a
# missing GoogleTest an error: a test run must never pass by running nothing.
set(REVORI_TESTS AUTO CACHE STRING
    "Build the tests: AUTO (when GoogleTest is found), ON (GoogleTest required) or OFF")
set_property(CACHE REVORI_TESTS PROPERTY STRINGS AUTO ON OFF)

# A cross build has no GoogleTest for its target: tests/CMakeLists.txt builds one with the cross
# compiler from the sources that Debian's googletest package ships.
set(REVORI_GTEST_SOURCE_DIR /usr/src/googletest/googletest CACHE PATH
    "GoogleTest's sources, built for the target in a cross build")

string(TOUPPER "${REVORI_TESTS}" requested)
if(requested STREQUAL "AUTO" OR REVORI_TESTS)
  if(CMAKE_CROSSCOMPILING)
    set(gtest_package googletest)
    if(EXISTS ${REVORI_GTEST_SOURCE_DIR}/CMakeLists.txt)
      set(gtest_found ON)
    endif()
  else()
    set(gtest_package libgtest-dev)
    find_package(GTest QUIET)
    set(gtest_found ${GTest_FOUND})
  endif()

  if(gtest_found)
    set(revori_tests ON)
  elseif(requested STREQUAL "AUTO")
    set(revori_tests OFF)
    message(STATUS "GoogleTest was not found: the tests are left out. `make test` needs it: "
                   "install ${gtest_package} (Debian, Ubuntu).")
  else()
    message(FATAL_ERROR "The tests need GoogleTest, which was not found: install "
                        "${gtest_package} (Debian, Ubuntu), or configure with -DREVORI_TESTS=OFF.")
  endif()
else()
  set(revori_tests OFF)
endif()
