# Installs the build's runtime files into PREFIX and fails when BUILD_DIR/bin
# and PREFIX/bin do not hold the same file names.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<folder> -P ProgramsFolder.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                        --component runtime
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed: ${status}")
endif()

file(GLOB built RELATIVE ${BUILD_DIR}/bin ${BUILD_DIR}/bin/*)
file(GLOB installed RELATIVE ${PREFIX}/bin ${PREFIX}/bin/*)
file(REMOVE_RECURSE ${PREFIX})
list(SORT built)
list(SORT installed)
set(extra ${built})
list(REMOVE_ITEM extra ${installed})
set(missing ${installed})
list(REMOVE_ITEM missing ${built})
if(extra OR missing OR NOT installed)
  message(FATAL_ERROR "${BUILD_DIR}/bin holds what the install does not take: [${extra}]; "
                      "it lacks installed programs: [${missing}] (a build folder of an older "
                      "layout keeps its test programs there: remove ${BUILD_DIR}/bin and build)")
endif()
message(STATUS "bin/ holds the installed programs alone: ${built}")
