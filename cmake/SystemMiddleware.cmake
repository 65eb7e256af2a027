# The product on an installed OpenRTM-aist 1.1: targets rtm and coil stand
# for the installed libraries (libRTC with the stubs of the middleware IDL,
# libcoil) as pkg-config file openrtm-aist describes them, and
# MIDDLEWARE_IDL_DIR names the installed middleware IDL.
pkg_check_modules(OPENRTM REQUIRED IMPORTED_TARGET openrtm-aist)
pkg_get_variable(MIDDLEWARE_IDL_DIR openrtm-aist rtm_idldir)
if(NOT MIDDLEWARE_IDL_DIR)
  message(FATAL_ERROR "openrtm-aist.pc names no IDL folder (rtm_idldir)")
endif()

# The package's compiler flags carry a language standard (-std=gnu++98 in
# 1.1.2) and an optimisation level; the product sets its own.
get_target_property(openrtm_options PkgConfig::OPENRTM INTERFACE_COMPILE_OPTIONS)
if(openrtm_options)
  list(FILTER openrtm_options EXCLUDE REGEX "^-std=|^-O")
  set_target_properties(PkgConfig::OPENRTM PROPERTIES INTERFACE_COMPILE_OPTIONS "${openrtm_options}")
endif()

foreach(library rtm coil)
  add_library(${library} INTERFACE)
  target_link_libraries(${library} INTERFACE PkgConfig::OPENRTM PkgConfig::OMNIORB Threads::Threads)
endforeach()
message(STATUS "Middleware: OpenRTM-aist ${OPENRTM_VERSION} from ${OPENRTM_PREFIX}")
