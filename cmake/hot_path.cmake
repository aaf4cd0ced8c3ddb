# A run of revori executes about 50,000 instructions spread over a static binary of more than a
# megabyte: our code, the C++ runtime's and glibc's. Each 64 KiB of text it enters costs a page
# fault, which costs more than all of its instructions, so the linker is asked to place the
# functions of a run side by side at the start of the text. src/hot-path.order lists them; it
# is made by bench/startup/hot_functions.py, which traces a run (see doc/performance.md).
#
# lld reads the order; without lld the build links as usual, only slower to start.
include(CheckLinkerFlag)

if(NOT REVORI_SANITIZE)
  # One section per function, so that the linker can move each function on its own.
  add_compile_options(-ffunction-sections)
  check_linker_flag(CXX "-fuse-ld=lld" REVORI_HAVE_LLD)
endif()

function(revori_hot_path_layout target)
  if(REVORI_SANITIZE)
    return()
  endif()
  if(NOT REVORI_HAVE_LLD)
    message(STATUS "lld not found: ${target} links without the hot-path order")
    return()
  endif()
  set(order "${PROJECT_SOURCE_DIR}/src/hot-path.order")
  # Names in the order that a build does not have (another CPU's string functions, a function
  # renamed since the order was made) are skipped, not reported.
  target_link_options(${target} PRIVATE -fuse-ld=lld "LINKER:--symbol-ordering-file=${order}"
                      "LINKER:--no-warn-symbol-ordering")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${order}")
endfunction()
