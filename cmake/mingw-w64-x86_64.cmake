# Cross-build for Windows on x64.
set(NIBHEX_MINGW_ARCH x86_64)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# Tests run under Wine, in a prefix of the build folder's own,
# through wine.sh, which keeps one Wine server up for all of them. Debian puts
# wine64 outside PATH unless the wine package's wrapper is installed.
find_program(NIBHEX_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(NIBHEX_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
      bash ${CMAKE_CURRENT_LIST_DIR}/wine.sh ${NIBHEX_WINE64})
endif()
