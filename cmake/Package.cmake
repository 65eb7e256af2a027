# Debian packages, built by "cpack -G DEB" in the build folder
# (scripts/package does that and checks them):
#   frame-view      the programs, the middleware's shared libraries, the
#                   example configuration files and the README;
#   frame-view-dev  headers, IDL, pkg-config and CMake files for building
#                   components against the middleware layer.
# Both install into /usr. The run-time dependencies come from the libraries
# the binaries are linked against (dpkg-shlibdeps). The layer installs files
# of the same names as OpenRTM-aist itself (libRTC-1.1.2.so,
# include/openrtm-1.1, openrtm-aist.pc), so the packages conflict with the
# middleware's own packages.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME frame-view)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "RT-Component host showing images, with a stepwise execution context and an OpenRTM-aist 1.1 layer")
set(CPACK_PACKAGE_CONTACT "frame_view developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME frame-view)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONFLICTS "openrtm-aist, openrtm-aist-dev, openrtm-aist-example")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME frame-view-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "frame-view (= ${PROJECT_VERSION}), libomniorb4-dev, omniidl, pkg-config")
set(CPACK_DEBIAN_DEV_PACKAGE_CONFLICTS "openrtm-aist-dev")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "frame_viewComp (image display component), imgsend, rtctl, rtweb (the system in a browser) and the middleware's shared libraries")
set(CPACK_COMPONENT_DEV_DESCRIPTION
  "Headers, IDL, pkg-config and CMake files of the OpenRTM-aist 1.1 layer")

# dpkg's ldconfig trigger in place of CPack's maintainer scripts, so that a
# removed package is gone rather than left waiting for a purge.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebLdconfigTrigger.cmake)

include(CPack)
