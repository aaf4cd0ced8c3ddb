# A run of revori executes about 50,000 instructions spread over a static binary of more than a
# megabyte: our code, the C++ runtime's and glibc's. Each 64 KiB of text it enters costs a page
# fault, which costs more than all of its instructions, so the linker is asked to place the
# functions of a run side by side at the start of the text. src/hot-path.order lists them; it
# is made by tools/hot_functions.py, which traces a run (see doc/performance.md), and the test
# hot_path_order (tests/hot_path/) checks that it is current.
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

# Lays out `target`, the revori executable, from src/hot-path.order where lld can.
function(revori_hot_path_layout target)
  if(REVORI_SANITIZE)
    return()
  endif()
  if(NOT REVORI_HAVE_LLD)
    message(STATUS "lld not found: ${target} links without the hot-path order")
    return()
  endif()
  # Names in the order that a build does not have (another CPU's string functions, a function
  # renamed since the order was made) are skipped, not reported: the test reports them.
  set(order "${PROJECT_SOURCE_DIR}/src/hot-path.order")
  target_link_options(${target} PRIVATE -fuse-ld=lld "LINKER:--symbol-ordering-file=${order}"
                      "LINKER:--no-warn-symbol-ordering")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${order}")
endfunction()
