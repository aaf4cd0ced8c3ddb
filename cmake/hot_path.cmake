# A run of revori executes about 50,000 instructions spread over a static binary of more than a
# megabyte: our code, the C++ runtime's and glibc's. Each 64 KiB of text it enters costs a page
# fault, which costs more than all of its instructions, so the linker is asked to place the
# functions of a run side by side at the start of the text. src/hot-path.order lists them; it
# is made by bench/startup/hot_functions.py, which traces a run (see doc/performance.md), and a
# test checks that it is current.
#
# It saves a quarter of a run's page faults: 33 without the order, 25 with it, as many as the
# static C floor (perf stat -r 200 -e page-faults on `revori focus left` against
# bench/startup's peer; see doc/performance.md, "Start-up"). lld places each input section that
# holds a listed function, so compiling one section per function (-ffunction-sections) moves our
# code no closer: it made 26 page faults against 25 without it, and is not used.
#
# lld reads the order; without lld the build links as usual, with more page faults.
include(CheckLinkerFlag)

if(NOT REVORI_SANITIZE)
  check_linker_flag(CXX "-fuse-ld=lld" REVORI_HAVE_LLD)
endif()
# The order's test is registered with the revori executable, in src/, which comes before the
# tests' folders.
if(REVORI_TESTS)
  enable_testing()
endif()

# Lays out `target`, the revori executable, from src/hot-path.order, and registers the test
# that the order lists the functions of a run (skipped, saying why, where it cannot be made).
function(revori_hot_path_layout target)
  set(order "${PROJECT_SOURCE_DIR}/src/hot-path.order")
  set(skip "")
  if(REVORI_SANITIZE)
    set(skip "sanitizer builds link without the hot-path order")
  elseif(NOT REVORI_HAVE_LLD)
    message(STATUS "lld not found: ${target} links without the hot-path order")
    set(skip "lld not found: revori links without the hot-path order")
  else()
    # Names in the order that a build does not have (another CPU's string functions, a function
    # renamed since the order was made) are skipped, not reported: the test reports them.
    target_link_options(${target} PRIVATE -fuse-ld=lld "LINKER:--symbol-ordering-file=${order}"
                        "LINKER:--no-warn-symbol-ordering")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${order}")
  endif()
  if(NOT REVORI_TESTS)
    return()
  endif()

  # The order is made from a g++ build with the SSE2 paths: other compilers and the plain paths
  # run functions of other names.
  find_program(REVORI_PYTHON3 python3)
  if(NOT skip AND NOT REVORI_PYTHON3)
    set(skip "python3 not found: the tracer bench/startup/hot_functions.py cannot run")
  elseif(NOT skip AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(skip "the order is made with g++; this build uses ${CMAKE_CXX_COMPILER_ID}")
  elseif(NOT skip AND NOT REVORI_SIMD)
    set(skip "the order is made with the SSE2 paths; this build has REVORI_SIMD=OFF")
  elseif(NOT skip AND CMAKE_CROSSCOMPILING)
    set(skip "the tracer runs revori natively; this build is for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  if(skip)
    add_test(NAME hot_path_order COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${skip}")
    set_tests_properties(hot_path_order PROPERTIES SKIP_REGULAR_EXPRESSION "^skipped:" LABELS host)
    return()
  endif()
  add_executable(revori_hot_path_peer ${PROJECT_SOURCE_DIR}/bench/startup/peer.c)
  add_test(NAME hot_path_order
           COMMAND ${REVORI_PYTHON3} ${PROJECT_SOURCE_DIR}/bench/startup/hot_functions.py
                   ${PROJECT_BINARY_DIR} --peer $<TARGET_FILE:revori_hot_path_peer> --check ${order})
  set_tests_properties(hot_path_order PROPERTIES SKIP_RETURN_CODE 77 LABELS host)
endfunction()
