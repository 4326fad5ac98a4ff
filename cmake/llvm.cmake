# LLVM's tools, from whichever LLVM the system has. Debian installs each LLVM
# version's tools in /usr/lib/llvm-N/bin, and puts only some of its default
# version's on PATH by their plain names (not llvm-dlltool, for one): those
# folders are searched first, the newest first, then PATH.
#
#   nibhex_find_llvm_tool(<variable> <name>...)
function(nibhex_find_llvm_tool variable)
  file(GLOB folders LIST_DIRECTORIES true /usr/lib/llvm-*/bin)
  list(SORT folders COMPARE NATURAL ORDER DESCENDING)
  find_program(${variable} NAMES ${ARGN} HINTS ${folders} NO_CMAKE_FIND_ROOT_PATH)
endfunction()
