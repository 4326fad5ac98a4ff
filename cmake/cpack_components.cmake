# Read by CPack for each generator: which components its packages hold.
# The .deb holds the program alone (a static program needs no library; the
# Debian source package in debian/ makes libnibhex1 and libnibhex-dev). The
# RPMs are three, as Fedora splits a library: nibhex (the program), nibhex-libs
# (the shared library) and nibhex-devel (header, libraries, pkg-config and
# CMake files, nibhex(3)). The ZIPs hold everything.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_NIBHEX_BINARY_DIR};nibhex;program;/")
elseif(CPACK_GENERATOR STREQUAL "RPM")
  set(CPACK_RPM_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL program library development)
  set(CPACK_RPM_MAIN_COMPONENT program)
  set(CPACK_RPM_LIBRARY_PACKAGE_NAME nibhex-libs)
  set(CPACK_RPM_DEVELOPMENT_PACKAGE_NAME nibhex-devel)
  set(CPACK_RPM_LIBRARY_FILE_NAME RPM-DEFAULT)
  set(CPACK_RPM_DEVELOPMENT_FILE_NAME RPM-DEFAULT)
  set(CPACK_RPM_LIBRARY_PACKAGE_SUMMARY "Library that lists bytes as hex text, low nibble first")
  set(CPACK_RPM_DEVELOPMENT_PACKAGE_SUMMARY "Development files of the nibhex library")
  set(CPACK_RPM_LIBRARY_PACKAGE_DESCRIPTION "The shared library of nibhex, which lists bytes as NIBHEX text:
two upper-case hex digits a byte, low nibble first, sixteen bytes to a line.")
  set(CPACK_RPM_DEVELOPMENT_PACKAGE_DESCRIPTION "The header nibhex.h for C and C++, the static library, the
pkg-config and CMake files and the manual page nibhex(3) of the nibhex library.")
  set(CPACK_RPM_DEVELOPMENT_PACKAGE_REQUIRES "nibhex-libs = ${CPACK_PACKAGE_VERSION}, libnibhex.so.1()(64bit)")
  set(CPACK_RPM_LIBRARY_PACKAGE_GROUP "System Environment/Libraries")
  set(CPACK_RPM_DEVELOPMENT_PACKAGE_GROUP "Development/Libraries")
  # The folders of the libraries' files that the system owns stay the system's.
  list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/include /usr/lib64 /usr/lib64/pkgconfig
       /usr/lib64/cmake /usr/share/man/man3)
endif()
