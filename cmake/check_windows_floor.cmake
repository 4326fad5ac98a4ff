# Checks that a Windows exe needs nothing newer than Windows XP (x64: XP x64
# Edition and Server 2003, Windows 5.2): the PE header's subsystem version,
# the DLLs it imports, and each imported function, against the functions
# that those systems' kernel32.dll and msvcrt.dll export. A new import fails
# here until it is checked against that floor and added.
#
#   cmake -DEXE=path -DMACHINE=i386|x64 -DOBJDUMP=path -P check_windows_floor.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)

if(MACHINE STREQUAL "i386")
  set(floor "5.1")
  set(floor_name "Windows XP")
else()
  set(floor "5.2")
  set(floor_name "Windows XP x64 Edition / Server 2003")
endif()
string(REGEX MATCH "MajorSubsystemVersion[ \t]+([0-9]+)" _ "${headers}")
set(major ${CMAKE_MATCH_1})
string(REGEX MATCH "MinorSubsystemVersion[ \t]+([0-9]+)" _ "${headers}")
set(minor ${CMAKE_MATCH_1})
if("${major}.${minor}" VERSION_GREATER floor)
  message(FATAL_ERROR "${EXE}: subsystem version ${major}.${minor}; ${floor_name} is ${floor}")
endif()

set(allowed_KERNEL32.dll
  DeleteCriticalSection EnterCriticalSection FreeLibrary GetCurrentProcess GetCurrentProcessId GetLastError
  GetModuleHandleA GetModuleHandleW GetProcAddress GetStartupInfoA GetStdHandle InitializeCriticalSection
  IsDBCSLeadByteEx LeaveCriticalSection LoadLibraryA MultiByteToWideChar QueryPerformanceCounter
  SetUnhandledExceptionFilter Sleep TerminateProcess TlsGetValue VirtualProtect VirtualQuery WideCharToMultiByte
  WriteFile __C_specific_handler)
set(allowed_msvcrt.dll
  ___lc_codepage_func ___mb_cur_max_func __doserrno __getmainargs __initenv __iob_func __mb_cur_max
  __p__acmdln __p__commode __p__fmode __set_app_type __setusermatherr _acmdln _amsg_exit _cexit _commode
  _close _errno _exit _fmode _initterm _iob _isatty _onexit _open _read _setmode _write abort atoi calloc
  exit fprintf fputc free fwrite localeconv malloc memcpy memset setlocale signal strchr strerror strlen
  strncmp vfprintf wcslen)

# The stack protector's canary is seeded by RtlGenRandom (SystemFunction036),
# which ADVAPI32 exports since Windows XP. CryptoAPI is not allowed: libssp's
# seeding through it loads the crypto provider and doubles the start-up.
set(allowed_ADVAPI32.dll SystemFunction036)

# Import tables: a "DLL Name:" line, then one line per function, until a
# blank line: "vma hint name" (binutils up to 2.43) or "vma ordinal hint name",
# the ordinal "<none>" for a function imported by name (2.44 on).
string(REPLACE ";" "\\;" headers "${headers}")
string(REPLACE "\n" ";" lines "${headers}")
set(dll "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "DLL Name: (.+)$")
    set(dll ${CMAKE_MATCH_1})
    if(NOT DEFINED allowed_${dll})
      message(FATAL_ERROR "${EXE}: imports ${dll}, which is not checked against ${floor_name}")
    endif()
  elseif(dll AND line MATCHES "^[ \t]+[0-9a-f]+[ \t]+(<none>[ \t]+)?[0-9a-f]+[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
    if(NOT CMAKE_MATCH_2 IN_LIST allowed_${dll})
      message(FATAL_ERROR "${EXE}: imports ${CMAKE_MATCH_2} from ${dll}, not checked against ${floor_name}")
    endif()
    math(EXPR count "${count} + 1")
  elseif(line STREQUAL "")
    set(dll "")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${EXE}: no imports read from objdump -p")
endif()
message(STATUS "${EXE}: subsystem ${major}.${minor}, ${count} imports, all on ${floor_name}")
