# omniidl_add_library(<target>
#                     IDL_DIR <dir>
#                     IDLS <name>...
#                     [INCLUDE_IDL_DIRS <dir>...]
#                     [LINK <lib>...]
#                     [OBJECT])
#
# Compiles each <IDL_DIR>/<name>.idl with the omniORB C++ back end at build
# time (stubs, skeletons, TypeCodes and Any operators; quoted includes) and
# builds the generated sources into the STATIC library <target>, or with
# OBJECT into an object library that another library takes in whole.
#
# The generated headers land in ${CMAKE_CURRENT_BINARY_DIR}/generated/<target>
# and are named after the IDL files (<name>.hh). That folder is a PUBLIC
# (SYSTEM) include directory of <target>, so dependents include "<name>.hh".
# IDL_DIR and INCLUDE_IDL_DIRS are passed to omniidl as -I; an IDL file that
# includes another library's IDL lists that IDL folder in INCLUDE_IDL_DIRS
# and that library in LINK, whose generated headers then resolve the quoted
# includes of the generated code. <target> links omniORB and every LINK
# library PUBLIC. The generated code is compiled without warnings.

if(NOT OMNIIDL)
  find_program(OMNIIDL omniidl REQUIRED)
endif()

function(omniidl_add_library target)
  cmake_parse_arguments(ARG "OBJECT" "IDL_DIR" "IDLS;INCLUDE_IDL_DIRS;LINK" ${ARGN})
  if(NOT ARG_IDL_DIR OR NOT ARG_IDLS)
    message(FATAL_ERROR "omniidl_add_library(${target}): IDL_DIR and IDLS are required")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "omniidl_add_library(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()

  get_filename_component(idl_dir ${ARG_IDL_DIR} ABSOLUTE)
  set(gen_dir ${CMAKE_CURRENT_BINARY_DIR}/generated/${target})
  file(MAKE_DIRECTORY ${gen_dir})

  set(include_flags -I${idl_dir})
  set(search_dirs ${idl_dir})
  foreach(dir ${ARG_INCLUDE_IDL_DIRS})
    get_filename_component(dir ${dir} ABSOLUTE)
    list(APPEND include_flags -I${dir})
    list(APPEND search_dirs ${dir})
  endforeach()

  # omniidl writes no dependency file, so every IDL file on the search path
  # counts as a dependency of every generated file.
  set(idl_deps)
  foreach(dir ${search_dirs})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.idl)
    list(APPEND idl_deps ${found})
  endforeach()

  set(sources)
  set(headers)
  foreach(idl ${ARG_IDLS})
    get_filename_component(name ${idl} NAME_WE)
    set(idl_file ${idl_dir}/${name}.idl)
    if(NOT EXISTS ${idl_file})
      message(FATAL_ERROR "omniidl_add_library(${target}): ${idl_file} not found")
    endif()
    set(outputs ${gen_dir}/${name}.hh ${gen_dir}/${name}SK.cc ${gen_dir}/${name}DynSK.cc)
    add_custom_command(
      OUTPUT ${outputs}
      COMMAND ${OMNIIDL} -bcxx -Wba -nf -Wbuse_quotes ${include_flags}
              -C${gen_dir} ${idl_file}
      DEPENDS ${idl_file} ${idl_deps} ${OMNIIDL}
      COMMENT "omniidl ${name}.idl"
      VERBATIM)
    list(APPEND headers ${gen_dir}/${name}.hh)
    list(APPEND sources ${gen_dir}/${name}SK.cc ${gen_dir}/${name}DynSK.cc)
  endforeach()

  if(ARG_OBJECT)
    add_library(${target} OBJECT ${sources} ${headers})
  else()
    add_library(${target} STATIC ${sources} ${headers})
  endif()
  target_include_directories(${target} SYSTEM PUBLIC $<BUILD_INTERFACE:${gen_dir}>)
  set_target_properties(${target} PROPERTIES OMNIIDL_GENERATED_DIR ${gen_dir})
  target_compile_options(${target} PRIVATE -w)
  target_link_libraries(${target} PUBLIC PkgConfig::OMNIORB ${ARG_LINK})
endfunction()
