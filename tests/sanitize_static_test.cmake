# Sanitizer flags with the default static link, in every place that a user
# can give them: each configure must stop with the message that says what to
# do, and not go on to build a program that crashes as it starts. Flags that
# the configure does not look at (the standard libraries, here) must stop the
# build, which runs the static program once.
#
#   cmake -DSOURCE=dir -DBINARY=dir -P sanitize_static_test.cmake
cmake_minimum_required(VERSION 3.25)
set(fix "add -DNIBHEX_STATIC=OFF")
foreach(place CMAKE_CXX_FLAGS CMAKE_CXX_FLAGS_RELEASE CMAKE_CXX_FLAGS_RELWITHDEBINFO CMAKE_EXE_LINKER_FLAGS
              CMAKE_EXE_LINKER_FLAGS_RELEASE CMAKE_EXE_LINKER_FLAGS_DEBUG CMAKE_CXX_STANDARD_LIBRARIES
              "CXXFLAGS (environment)" "LDFLAGS (environment)")
  file(REMOVE_RECURSE ${BINARY})
  if(place MATCHES "^([A-Z]+) \\(environment\\)$")
    set(variable ${CMAKE_MATCH_1})
    set(definition "")
    set(ENV{${variable}} -fsanitize=address,undefined)
  else()
    set(definition -D${place}=-fsanitize=address,undefined)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -DNIBHEX_BUILD_TESTS=OFF ${definition}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  unset(ENV{CXXFLAGS})
  unset(ENV{LDFLAGS})
  string(REGEX REPLACE "[ \n]+" " " err "${err}")  # CMake wraps long messages
  if(status EQUAL 0)
    message(FATAL_ERROR "${place}: configured with sanitizers and NIBHEX_STATIC=ON:\n${out}")
  elseif(NOT err MATCHES "sanitizers need a dynamically linked program: ${fix}")
    message(FATAL_ERROR "${place}: failed without saying what to do:\n${err}")
  endif()
endforeach()

# Past the configure: the build runs the program, which crashes.
file(REMOVE_RECURSE ${BINARY})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -DNIBHEX_BUILD_TESTS=OFF
                        "-DCMAKE_CXX_LINK_FLAGS=-fsanitize=address"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "CMAKE_CXX_LINK_FLAGS: the configure failed:\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --target nibhex
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${BINARY})
string(REGEX REPLACE "[ \n]+" " " all "${out} ${err}")
if(status EQUAL 0)
  message(FATAL_ERROR "CMAKE_CXX_LINK_FLAGS: built a static program with a sanitizer:\n${out}")
elseif(NOT all MATCHES "does not run: .*${fix}")
  message(FATAL_ERROR "CMAKE_CXX_LINK_FLAGS: the build failed without saying what to do:\n${all}")
endif()
