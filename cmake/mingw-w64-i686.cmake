# Cross-build for Windows on 32-bit x86.
set(NIBHEX_MINGW_ARCH i686)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# Tests run under 32-bit Wine, in a prefix of the build folder's own,
# through wine.sh, which keeps one Wine server up for all of them. Where
# the kernel runs no 32-bit programs, Wine itself runs under qemu-i386
# through binfmt_misc (scripts/install-deps.sh sets that up).
find_program(NIBHEX_WINE32 NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT NIBHEX_WINE32)
  message(FATAL_ERROR "32-bit Wine (/usr/lib/wine/wine) not found: the windows-x86 tests run under it. "
                      "Install it with 'sudo bash scripts/install-deps.sh' (Debian: wine32:i386, and "
                      "qemu-user-static, on Debian 12 from bookworm-backports, where the kernel runs no 32-bit programs).")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
    bash ${CMAKE_CURRENT_LIST_DIR}/wine.sh ${NIBHEX_WINE32})
