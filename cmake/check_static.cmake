# Fails the build if a program meant to be static needs anything at run time:
# an interpreter (the dynamic loader) or a shared library; and, with RUN on,
# if it does not list a known input when run (under EMULATOR, if given): a
# static program can still fail as it starts, as one built with a
# sanitizer's runtime does.
#
#   cmake -DPROGRAM=path -DREADELF=path [-DRUN=ON [-DEMULATOR=command;args]] -P check_static.cmake
execute_process(COMMAND ${READELF} -lW -dW ${PROGRAM} OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "Requesting program interpreter: [^]]+|\\(NEEDED\\)[^\n]*" needs "${headers}")
if(needs)
  file(REMOVE ${PROGRAM})
  list(JOIN needs "; " needs)
  message(FATAL_ERROR "${PROGRAM} is not static: ${needs}")
endif()

if(RUN)
  set(input ${PROGRAM}.check-input)
  file(WRITE ${input} "Hi")
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} INPUT_FILE ${input} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  file(REMOVE ${input})
  if(NOT status STREQUAL "0" OR NOT out STREQUAL "\tNIBHEX\t8496\n")
    file(REMOVE ${PROGRAM})
    message(FATAL_ERROR "${PROGRAM} does not run: status ${status}, output '${out}', '${err}'. A static "
                        "program fails so as it starts when built with a sanitizer, whose runtime needs the "
                        "dynamic loader: add -DNIBHEX_STATIC=OFF")
  endif()
endif()
