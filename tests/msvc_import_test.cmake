# nibhex.lib as MSVC's linker takes it: consumer/msvc_consumer.c compiled for
# the MSVC ABI by clang, linked by lld-link against nibhex.lib alone, and run
# (under the emulator) with nibhex.dll beside it; its entry returns 42.
#   cmake -DCLANG= -DLLD_LINK= -DTARGET= -DSOURCE= -DINCLUDE= -DLIBRARY= -DDLL= -DWORK= "-DEMULATOR=..."
#         -P msvc_import_test.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CLANG} --target=${TARGET} -ffreestanding -c ${SOURCE} -I ${INCLUDE}
                        -o ${WORK}/msvc_consumer.obj
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "clang --target=${TARGET}: ${errors}")
endif()
execute_process(COMMAND ${LLD_LINK} /entry:start /subsystem:console /nodefaultlib ${WORK}/msvc_consumer.obj
                        ${LIBRARY} /out:${WORK}/msvc_consumer.exe
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lld-link with ${LIBRARY}: ${output}${errors}")
endif()
file(COPY ${DLL} DESTINATION ${WORK})
execute_process(COMMAND ${EMULATOR} ${WORK}/msvc_consumer.exe WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status)
if(NOT status EQUAL 42)
  message(FATAL_ERROR "the program linked with lld-link against nibhex.lib ended with ${status}, not 42")
endif()
message(STATUS "a program linked by lld-link against nibhex.lib runs with nibhex.dll")
