# Fails the build if a program meant to be static needs anything at run time:
# an interpreter (the dynamic loader) or a shared library.
#
#   cmake -DPROGRAM=path -DREADELF=path -P check_static.cmake
execute_process(COMMAND ${READELF} -lW -dW ${PROGRAM} OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "Requesting program interpreter: [^]]+|\\(NEEDED\\)[^\n]*" needs "${headers}")
if(needs)
  file(REMOVE ${PROGRAM})
  list(JOIN needs "; " needs)
  message(FATAL_ERROR "${PROGRAM} is not static: ${needs}")
endif()
