# What the product installs besides the middleware layer (middleware/ has its
# own rules): the programs, its IDL, example configuration files and the
# README. Component "runtime" is what runs, "dev" what a build against the
# installed tree needs.
set(PRODUCT_DATADIR ${CMAKE_INSTALL_DATADIR}/frame_view)

install(TARGETS frame_viewComp imgsend rtctl rtweb
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(FILES
    ${PROJECT_SOURCE_DIR}/src/rtc.conf
    ${PROJECT_SOURCE_DIR}/src/frame_view.conf
    ${PROJECT_SOURCE_DIR}/tools/imgsend/imgsend.conf
  DESTINATION ${PRODUCT_DATADIR} COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/idl/
  DESTINATION ${PRODUCT_DATADIR}/idl COMPONENT dev
  FILES_MATCHING PATTERN "*.idl")
