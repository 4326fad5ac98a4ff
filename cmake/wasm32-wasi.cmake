# Cross-build for WebAssembly (WASI preview 1) with Debian's clang, wasi-libc
# and libc++ for wasm32. Every module is built for SIMD128. Tests and the
# program run under Node.js (node:wasi), through js/run.mjs.
set(CMAKE_SYSTEM_NAME WASI)
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})  # Platform/WASI.cmake
set(CMAKE_SYSTEM_PROCESSOR wasm32)
# The LLVM whose wasm32 runtime is installed (Debian: libclang-rt-N-dev-wasm32,
# beside libc++-N-dev-wasm32), the newest where there are several: its clang
# and its archiver, which must be of the same version.
file(GLOB NIBHEX_WASM_RUNTIMES /usr/lib/llvm-*/lib/clang/*/lib/wasi/libclang_rt.builtins-wasm32.a)
list(SORT NIBHEX_WASM_RUNTIMES COMPARE NATURAL ORDER DESCENDING)
if(NOT NIBHEX_WASM_RUNTIMES)
  message(FATAL_ERROR "no LLVM with a wasm32 runtime (/usr/lib/llvm-N/lib/clang/*/lib/wasi): the wasm32-wasi "
                      "build needs clang's, libc++'s and wasi-libc's (Debian: libclang-rt-N-dev-wasm32, "
                      "libc++-N-dev-wasm32, libc++abi-N-dev-wasm32, wasi-libc, lld-N, llvm-N, or "
                      "sudo bash scripts/install-deps.sh).")
endif()
list(GET NIBHEX_WASM_RUNTIMES 0 NIBHEX_WASM_RUNTIME)
string(REGEX REPLACE "^(/usr/lib/llvm-[0-9]+)/.*" "\\1/bin" NIBHEX_WASM_LLVM_BIN "${NIBHEX_WASM_RUNTIME}")
set(CMAKE_C_COMPILER ${NIBHEX_WASM_LLVM_BIN}/clang)
set(CMAKE_CXX_COMPILER ${NIBHEX_WASM_LLVM_BIN}/clang++)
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
find_program(NIBHEX_LLVM_AR NAMES llvm-ar PATHS ${NIBHEX_WASM_LLVM_BIN} NO_DEFAULT_PATH)
find_program(NIBHEX_LLVM_RANLIB NAMES llvm-ranlib PATHS ${NIBHEX_WASM_LLVM_BIN} NO_DEFAULT_PATH)
if(NOT NIBHEX_LLVM_AR OR NOT NIBHEX_LLVM_RANLIB)
  message(FATAL_ERROR "no llvm-ar or llvm-ranlib in ${NIBHEX_WASM_LLVM_BIN}: the wasm32-wasi build needs LLVM's "
                      "archiver (Debian: the llvm-N package of that version, or sudo bash scripts/install-deps.sh).")
endif()
set(CMAKE_AR ${NIBHEX_LLVM_AR} CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB ${NIBHEX_LLVM_RANLIB} CACHE FILEPATH "" FORCE)

find_program(NIBHEX_NODE NAMES node nodejs NO_CMAKE_FIND_ROOT_PATH)
if(NOT NIBHEX_NODE)
  message(FATAL_ERROR "node not found: the wasm32-wasi tests run under Node.js 18 or later "
                      "(sudo bash scripts/install-deps.sh).")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${NIBHEX_NODE} ${CMAKE_CURRENT_LIST_DIR}/../tests/wasi_run.mjs)
