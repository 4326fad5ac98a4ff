# Makes the static library show only its public functions: its objects are
# linked into one (ld -r), whose hidden symbols (the library's own C++ names,
# nibhex::best_kernel and the like) become local, so that they can never
# clash with a program's own. The archive is rewritten in place, holding that
# one object; INSIDE, if given, keeps a copy of the archive as it was, for the
# tests that call the library's inside.
#   cmake -DARCHIVE=<libnibhex.a> [-DINSIDE=<copy>] -DLINKER=<ld> -DOBJCOPY=<objcopy> -DAR=<ar>
#         -P localize_archive.cmake
if(INSIDE)
  file(COPY_FILE ${ARCHIVE} ${INSIDE} ONLY_IF_DIFFERENT)
endif()
set(object ${ARCHIVE}.localized/nibhex.o)
file(MAKE_DIRECTORY ${ARCHIVE}.localized)
execute_process(COMMAND ${LINKER} -r --whole-archive ${ARCHIVE} -o ${object} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${OBJCOPY} --localize-hidden ${object} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${ARCHIVE})
# D: no times, owners or modes, so that every build gives the same bytes.
execute_process(COMMAND ${AR} rcsD ${ARCHIVE} ${object} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${ARCHIVE}.localized)
