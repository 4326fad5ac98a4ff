# Cross-build for Windows on 32-bit x86. Its programs cannot run on these
# machines, so no emulator is set and tests are only built.
set(NIBHEX_MINGW_ARCH i686)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
