# Cross-build for WebAssembly (WASI preview 1) with Debian's clang 14,
# wasi-libc and libc++ for wasm32. Every module is built for SIMD128. Tests
# and the program run under Node.js (node:wasi), through js/run.mjs.
set(CMAKE_SYSTEM_NAME WASI)
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})  # Platform/WASI.cmake
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_SYSROOT /usr)
# One thread and nothing thrown: WASI preview 1 has neither.
set(CMAKE_C_FLAGS_INIT "-msimd128")
set(CMAKE_CXX_FLAGS_INIT "-msimd128 -fno-exceptions")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GNU ar cannot index wasm objects, and wasm-ld wants an indexed archive.
find_program(NIBHEX_LLVM_AR NAMES llvm-ar-14 llvm-ar NO_CMAKE_FIND_ROOT_PATH)
find_program(NIBHEX_LLVM_RANLIB NAMES llvm-ranlib-14 llvm-ranlib NO_CMAKE_FIND_ROOT_PATH)
if(NOT NIBHEX_LLVM_AR OR NOT NIBHEX_LLVM_RANLIB)
  message(FATAL_ERROR "llvm-ar-14 or llvm-ranlib-14 not found: the wasm32-wasi build needs LLVM's archiver "
                      "(Debian: apt-get install llvm-14, or sudo bash scripts/install-deps.sh).")
endif()
set(CMAKE_AR ${NIBHEX_LLVM_AR} CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB ${NIBHEX_LLVM_RANLIB} CACHE FILEPATH "" FORCE)

find_program(NIBHEX_NODE NAMES node nodejs NO_CMAKE_FIND_ROOT_PATH)
if(NOT NIBHEX_NODE)
  message(FATAL_ERROR "node not found: the wasm32-wasi tests run under Node.js 18 or later "
                      "(sudo bash scripts/install-deps.sh).")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${NIBHEX_NODE} ${CMAKE_CURRENT_LIST_DIR}/../tests/wasi_run.mjs)
