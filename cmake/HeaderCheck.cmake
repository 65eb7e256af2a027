# add_header_check(<library> <include_dir>)
#
# Compiles every header under <include_dir> alone, each in a source file
# that includes it and nothing else, with the usage requirements of
# <library>: as C++14, the product's standard, and on the bundled layer also
# as C++17, which code built on the product may use (the benchmarks do) and
# which refuses dynamic exception specifications. A public header that
# needs an include it does not make, or holds what either standard refuses,
# fails the build. The object libraries <library>_headers_cxx14 and
# <library>_headers_cxx17 are part of the default build.
function(add_header_check library include_dir)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${include_dir}/*.h)
  set(sources "")
  foreach(header IN LISTS headers)
    file(RELATIVE_PATH name ${include_dir} ${header})
    string(MAKE_C_IDENTIFIER ${name} stem)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${library}/${stem}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "#include <${name}>\n")
    list(APPEND sources ${source})
  endforeach()
  # The real OpenRTM-aist 1.1 headers refuse C++17 themselves.
  set(standards 14)
  if(FRAME_VIEW_MIDDLEWARE STREQUAL "bundled")
    list(APPEND standards 17)
  endif()
  foreach(standard IN LISTS standards)
    set(target ${library}_headers_cxx${standard})
    add_library(${target} OBJECT ${sources})
    set_target_properties(${target} PROPERTIES CXX_STANDARD ${standard} CXX_EXTENSIONS OFF)
    target_link_libraries(${target} PRIVATE ${library})
  endforeach()
endfunction()
