# Read by CPack for each generator: which components its package holds.
if(CPACK_GENERATOR STREQUAL "DEB" OR CPACK_GENERATOR STREQUAL "RPM")
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_NIBHEX_BINARY_DIR};nibhex;program;/")
endif()
