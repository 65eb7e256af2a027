# add_loadable_module(<target> NAME <file name without .so> INIT <function>
#                     KIND rtc|ec LIBRARY <static library>)
# Builds <NAME>.so, a module the manager loads (manager.modules.preload,
# load_module) and initialises by calling <INIT>, from the static library
# that holds <INIT>. It is built into lib/openrtm-1.1/<KIND>/ of the build
# tree and installed into the same folder under the prefix: component
# modules in rtc/, execution-context modules in ec/, where the middleware
# keeps its own. <INIT> is its only export.
#
# The module is never unmapped once loaded (-z nodelete): it carries omniORB
# stubs, whose registrations omniORB keeps for the life of the process, and
# may start threads that outlive its components (the display thread). An
# unload removes its factories and its entry; loading it again runs <INIT>
# again on the code already mapped.
function(add_loadable_module target)
  cmake_parse_arguments(M "" "NAME;INIT;KIND;LIBRARY" "" ${ARGN})
  set(module_dir openrtm-1.1/${M_KIND})
  set(version_script ${CMAKE_CURRENT_BINARY_DIR}/${M_NAME}.map)
  file(WRITE ${version_script} "/* ${M_NAME}.so exports ${M_INIT} and nothing else. */\n"
    "{\n  global: ${M_INIT};\n  local: *;\n};\n")
  # A target needs a source of its own; the code is the static library's.
  set(empty_source ${CMAKE_CURRENT_BINARY_DIR}/${M_NAME}_module.cpp)
  file(WRITE ${empty_source} "// ${M_NAME}.so: its code comes from ${M_LIBRARY}.\n")
  add_library(${target} MODULE ${empty_source})
  target_link_libraries(${target} PRIVATE ${M_LIBRARY})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${M_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/${module_dir}
    LINK_DEPENDS ${version_script}
    # The middleware's libraries are in lib/, two folders up.
    INSTALL_RPATH "$ORIGIN/../..")
  # The init function pulls its object, and what that needs, out of the
  # static library.
  target_link_options(${target} PRIVATE
    "LINKER:--undefined=${M_INIT}"
    "LINKER:--version-script=${version_script}"
    "LINKER:-z,nodelete"
    "LINKER:--no-undefined")
  install(TARGETS ${target}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/${module_dir} COMPONENT runtime)
endfunction()
