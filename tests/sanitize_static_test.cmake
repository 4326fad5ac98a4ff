# A configure with sanitizer flags and the default static link must stop with
# the message that says what to do, and not go on to build a program that
# crashes as it starts.
#
#   cmake -DSOURCE=dir -DBINARY=dir -P sanitize_static_test.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${BINARY})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -DNIBHEX_BUILD_TESTS=OFF
                        -DCMAKE_CXX_FLAGS=-fsanitize=address,undefined
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${BINARY})
if(status EQUAL 0)
  message(FATAL_ERROR "configured with sanitizers and NIBHEX_STATIC=ON:\n${out}")
endif()
string(REGEX REPLACE "[ \n]+" " " err "${err}")  # CMake wraps long messages
if(NOT err MATCHES "sanitizers need a dynamically linked program: add -DNIBHEX_STATIC=OFF")
  message(FATAL_ERROR "failed without saying what to do:\n${err}")
endif()
