# Hardening of the program's own code, on every target: the compiler and
# linker options that the OpenSSF's hardening guide recommends for GCC 12 and
# that Debian's hardening=+all build flags give. Each option appears once,
# here; a flag left out of a target says why. scripts/check-hardening.sh
# checks the result in every shipped binary.
#
#   nibhex_harden(<target>...)
#
# Tests and benchmarks link the hardened library, so they run the same code.
include_guard(GLOBAL)

function(nibhex_harden)
  # Warnings that catch the faults the other options defend against.
  set(warnings -Wformat=2 -Wsign-conversion -Wimplicit-fallthrough -Werror=format-security)
  set(compile ${warnings}
    # Bounds checks in the C and C++ libraries. _FORTIFY_SOURCE needs the
    # optimiser, so a debug build goes without it; any level a compiler's
    # default set is replaced, not warned about.
    $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3>
    -fstack-protector-strong)
  # The C++ library's bounds checks. The libraries take them only where the
  # optimiser removes every one that cannot fail, as it does in theirs: a
  # check left in calls into the C++ runtime, which the libraries must not
  # need (tests/ check that no build type brings it in).
  set(program_assertions -D_GLIBCXX_ASSERTIONS)
  set(library_assertions $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_GLIBCXX_ASSERTIONS>)
  # The driver links the stack protector's runtime where the C library has
  # none of its own (mingw).
  set(link -fstack-protector-strong)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND compile -Wbidi-chars=any -Wtrivial-auto-var-init)
  endif()

  if(CMAKE_SYSTEM_NAME STREQUAL "WASI")
    # WebAssembly keeps return addresses on a call stack that the program
    # cannot address, and its code is not in its memory: there is nothing for
    # a canary, CET, RELRO or ASLR to protect, and wasi-libc has neither a
    # stack protector nor fortified calls. libc++ has its own assertions.
    set(compile ${warnings})
    # libc++ 18 replaced its assertions' switch with hardening modes.
    if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 18)
      set(program_assertions -D_LIBCPP_ENABLE_ASSERTIONS=1)
    else()
      set(program_assertions -D_LIBCPP_HARDENING_MODE=_LIBCPP_HARDENING_MODE_EXTENSIVE)
    endif()
    set(library_assertions ${program_assertions})
    set(link "")
  elseif(WIN32)
    # mingw's stack protector comes from a static libssp, whose canary is
    # seeded through ADVAPI32's CryptGenRandom (present since Windows 2000).
    # The PE's own defences: ASLR and DEP, and high-entropy ASLR for 64-bit
    # address spaces. Left out: stack-clash protection, since Windows probes
    # every large frame itself (___chkstk_ms) and GCC 12 crashes on it for
    # x64; -fcf-protection, whose marks Windows does not use (it has its own
    # control-flow guard and a PE flag for shadow stacks); the ELF-only -z
    # options and PIE, which mingw's ld does not have.
    list(APPEND link -Wl,--dynamicbase -Wl,--nxcompat)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      list(APPEND link -Wl,--high-entropy-va)
    endif()
  else()
    list(APPEND compile -fstack-clash-protection)
    # Full RELRO (relocations read-only, every symbol bound at start), no
    # executable stack, and only the libraries that are used.
    list(APPEND link -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack -Wl,--as-needed)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
      # Indirect-branch tracking (endbr64 at every function entry) and shadow
      # stack compatibility. Debian 12's startup files carry no CET property
      # note, so the linked program has none either; the instructions are
      # there for when the toolchain gives it.
      list(APPEND compile -fcf-protection=full)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
      # Return-address signing (paciasp/autiasp) and branch target marks.
      list(APPEND compile -mbranch-protection=standard)
    endif()
  endif()

  foreach(target IN LISTS ARGN)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "_LIBRARY$")
      target_compile_options(${target} PRIVATE ${compile} ${library_assertions})
    else()
      target_compile_options(${target} PRIVATE ${compile} ${program_assertions})
    endif()
    # Programs are position-independent (PIE), for ASLR; the libraries are
    # built as PIC by their POSITION_INDEPENDENT_CODE.
    if(type STREQUAL "EXECUTABLE" AND NOT WIN32 AND NOT CMAKE_SYSTEM_NAME STREQUAL "WASI")
      target_compile_options(${target} PRIVATE -fPIE)
      target_link_options(${target} PRIVATE -pie)
    endif()
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      target_link_options(${target} PRIVATE ${link})
    endif()
    if(type STREQUAL "STATIC_LIBRARY" AND link AND NOT WIN32)
      # Whatever links the library links the stack protector's runtime too
      # (on Windows the archive is built without it: CMakeLists.txt).
      target_link_options(${target} INTERFACE -fstack-protector-strong)
    endif()
  endforeach()
endfunction()
