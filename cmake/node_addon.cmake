# The Node.js addon (js/addon.cpp) over the static library, for the npm
# package: built by this machine's compiler in a native build that the
# WebAssembly build runs for its package (CMakeLists.txt), never by the
# WebAssembly toolchain. Node-API 8, from Node's headers (Debian's nodejs
# package has them in /usr/include/node), so that every Node.js from 18 on
# loads it. It needs nothing of the C++ runtime, and only the C library's
# oldest symbol versions (scripts/check-npm-package.sh checks them).
include_guard(GLOBAL)

# Node-API's headers are the same for every machine: a cross build takes
# this machine's.
find_path(NIBHEX_NODE_API_INCLUDE node_api.h PATHS /usr/include/node PATH_SUFFIXES node NO_CMAKE_FIND_ROOT_PATH
          DOC "Node-API's headers (Debian: libnode-dev)")
if(NOT NIBHEX_NODE_API_INCLUDE)
  message(FATAL_ERROR "nibhex: Node-API's node_api.h is needed for the Node.js addon (Debian: libnode-dev)")
endif()

add_library(nibhex_node MODULE js/addon.cpp)
target_include_directories(nibhex_node SYSTEM PRIVATE ${NIBHEX_NODE_API_INCLUDE})
target_compile_definitions(nibhex_node PRIVATE NAPI_VERSION=8)
target_compile_options(nibhex_node PRIVATE -fno-exceptions -fno-rtti)
target_link_libraries(nibhex_node PRIVATE nibhex_static)
# nibhex.node; the Node-API functions stay undefined, for Node.js to give at
# load; the C++ runtime is not linked at all.
set_target_properties(nibhex_node PROPERTIES PREFIX "" SUFFIX ".node" OUTPUT_NAME nibhex
                                             CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
                                             LINKER_LANGUAGE C)
target_link_options(nibhex_node PRIVATE -static-libgcc -Wl,--hash-style=both)
nibhex_harden(nibhex_node)
