# The library's install rules, for nibhex built on its own or taken in by
# another project: the libraries of installed_libraries in the export set
# nibhexTargets, the header, the CMake package, pkg-config's file and the
# manual pages. The shared library is in the component "library", the rest
# in "development".
if(WIN32)
  set(library_runtime_dir .)  # nibhex.dll beside nibhex.exe
else()
  set(library_runtime_dir ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS ${installed_libraries} EXPORT nibhexTargets
        RUNTIME DESTINATION ${library_runtime_dir} COMPONENT library
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/nibhex.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT development)
if(NIBHEX_MSVC_IMPORT_LIBRARY AND "nibhex_shared" IN_LIST installed_libraries)
  install(FILES ${NIBHEX_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endif()
include(CMakePackageConfigHelpers)
set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/nibhex)
install(EXPORT nibhexTargets NAMESPACE nibhex:: DESTINATION ${cmake_dir} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/nibhexConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/nibhexConfig.cmake INSTALL_DESTINATION ${cmake_dir}
                              NO_SET_AND_CHECK_MACRO NO_CHECK_REQUIRED_COMPONENTS_MACRO)
# Any 1.x satisfies find_package(nibhex 1) and (nibhex 1.0): the ABI holds
# within a major version.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/nibhexConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/nibhexConfig.cmake ${PROJECT_BINARY_DIR}/nibhexConfigVersion.cmake
        DESTINATION ${cmake_dir} COMPONENT development)
if(NOT WIN32)
  set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  if(PROJECT_IS_TOP_LEVEL)
    option(NIBHEX_RELOCATABLE_PC "Find the prefix in nibhex.pc from the file's own place (a tree that may move)"
           ON)
  else()
    set(NIBHEX_RELOCATABLE_PC ON)
  endif()
  if(NIBHEX_RELOCATABLE_PC)
    # The prefix found from the .pc file's own place, so that the same file
    # serves any prefix that the tree is installed, packaged or unpacked under.
    file(RELATIVE_PATH NIBHEX_PC_PREFIX /root/${pc_dir} /root)
    string(REGEX REPLACE "/$" "" NIBHEX_PC_PREFIX "${NIBHEX_PC_PREFIX}")
    set(NIBHEX_PC_PREFIX "\${pcfiledir}/${NIBHEX_PC_PREFIX}")
  else()
    # Plain paths, as a distribution's own files have, so that pkg-config
    # recognises its system folders and leaves them out of the flags.
    set(NIBHEX_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/nibhex.pc.in ${PROJECT_BINARY_DIR}/nibhex.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/nibhex.pc DESTINATION ${pc_dir} COMPONENT development)
  configure_file(${PROJECT_SOURCE_DIR}/docs/nibhex.3.in ${PROJECT_BINARY_DIR}/nibhex.3 @ONLY)
  # One page describes every function; man finds it under each function's
  # name too, as with the C library's own pages.
  set(man3_pages ${PROJECT_BINARY_DIR}/nibhex.3)
  foreach(function nibhex_length nibhex_encode nibhex_encoder_init nibhex_encoder_encode nibhex_encoder_length
                   nibhex_encoder_finish
                   nibhex_version nibhex_kernel nibhex_status_text)
    file(WRITE ${PROJECT_BINARY_DIR}/man3/${function}.3 ".so man3/nibhex.3\n")
    list(APPEND man3_pages ${PROJECT_BINARY_DIR}/man3/${function}.3)
  endforeach()
  install(FILES ${man3_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT development)
endif()
