# Cross-build for ARM64 Linux with Debian's aarch64 compilers. Tests run
# under qemu's user-mode emulator, with the target's libraries from the cross
# sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(NIBHEX_SYSROOT /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH ${NIBHEX_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(NIBHEX_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static NO_CMAKE_FIND_ROOT_PATH)
if(NOT NIBHEX_QEMU_AARCH64)
  message(FATAL_ERROR "qemu-aarch64 not found: the linux-arm64 tests run under it. Install it with "
                      "'sudo bash scripts/install-deps.sh' (Debian: qemu-user-static).")
endif()
# The sysroot's libraries, not the machine's own ARM64 ones (multiarch's
# libc6:arm64): the loader looks in /lib/aarch64-linux-gnu first, which qemu
# finds outside the sysroot when the machine has it, and a C library of
# another version than the sysroot's loader hangs a program when it forks.
set(CMAKE_CROSSCOMPILING_EMULATOR ${NIBHEX_QEMU_AARCH64} -L ${NIBHEX_SYSROOT} -E LD_LIBRARY_PATH=/lib)
