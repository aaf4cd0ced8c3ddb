# revori_library(NAME SOURCES file... [DEPENDS library...]): one of the libraries of src/, the
# static library revori_NAME with the alias revori::NAME, its headers included by their path
# from src/ ("cli/cli.h"), built as C++20 with our warnings. DEPENDS names the libraries its
# public headers need.
function(revori_library name)
  cmake_parse_arguments(PARSE_ARGV 1 library "" "" "SOURCES;DEPENDS")
  set(target revori_${name})
  add_library(${target} STATIC ${library_SOURCES})
  add_library(revori::${name} ALIAS ${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${library_DEPENDS})
  target_compile_features(${target} PUBLIC cxx_std_20)
  revori_warnings(${target})
endfunction()
