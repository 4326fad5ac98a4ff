# Where the C++ face cannot be (before C++17, or without exceptions), the
# header still serves the C functions, and a use of nibhex::encode, length or
# encoder fails to compile with a message that says why, as its first error,
# instead of "no member named encode" (the README's example is one such use).
#   cmake -DCXX=<compiler> -DINCLUDE=<folder of nibhex.h> -DWORK=<folder> -P cpp_face_test.cmake
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/c_only.cpp "#include <nibhex.h>
#if NIBHEX_CPP_FACE
#error NIBHEX_CPP_FACE is set without the C++ face
#endif
int main() { nibhex_encoder e; return nibhex_encoder_init(&e, NIBHEX_LF); }
")
file(WRITE ${WORK}/encode.cpp "#include <nibhex.h>
int main() { nibhex::encode(\"Hi\"); }
")
file(WRITE ${WORK}/length.cpp "#include <nibhex.h>
int main() { nibhex::length(2); }
")
file(WRITE ${WORK}/encoder.cpp "#include <nibhex.h>
int main() { nibhex::encoder e; (void)e; }
")
file(WRITE ${WORK}/example.cpp "#include <nibhex.h>
#include <iostream>
#include <string>
int main() {
    nibhex::encoder encoder;
    std::string chunk(\"Hi\");
    std::cout << encoder.encode(chunk);
    std::cout << encoder.finish();
}
")
# standard | flags | what is missing, as the message says
foreach(case IN ITEMS "c++14||needs C++17" "c++11||needs C++17" "c++17|-fno-exceptions|needs exceptions"
                      "c++20|-fno-exceptions|needs exceptions")
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 standard)
  list(GET fields 1 flags)
  list(GET fields 2 why)
  separate_arguments(flags)
  execute_process(COMMAND ${CXX} -std=${standard} ${flags} -Wall -Wextra -pedantic -Werror -I${INCLUDE}
                          -fsyntax-only ${WORK}/c_only.cpp
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    string(APPEND failed "-std=${standard} ${flags}: the C functions do not compile: ${errors}\n")
  endif()
  foreach(use encode length encoder example)
    execute_process(COMMAND ${CXX} -std=${standard} ${flags} -I${INCLUDE} -fsyntax-only ${WORK}/${use}.cpp
                    RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(status EQUAL 0)
      string(APPEND failed "-std=${standard} ${flags}: nibhex::${use} compiles, though there is no C++ face\n")
    else()
      # The first error is the one that says why.
      string(REGEX MATCH "error[^\n]*" first "${errors}")
      string(FIND "${first}" "C++ face ${why}" said)
    endif()
    if(NOT status EQUAL 0 AND said EQUAL -1)
      string(APPEND failed "-std=${standard} ${flags}: nibhex::${use} fails without saying why first: ${errors}\n")
    endif()
  endforeach()
  message(STATUS "-std=${standard} ${flags}: the C functions compile; the C++ face's names say it ${why}")
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
