# CPack pre-build script: Debian ships man pages and changelogs gzipped, so
# the .deb's are compressed in the staging folder; other packages keep them
# as installed.
if(CPACK_GENERATOR STREQUAL "DEB")
  file(GLOB_RECURSE docs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man1/*.1"
                         "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/*/changelog")
  foreach(doc IN LISTS docs)
    execute_process(COMMAND gzip -9n "${doc}" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()
