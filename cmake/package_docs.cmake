# CPack pre-build script for the .deb and the RPM: both systems ship man
# pages and changelogs gzipped, so they are compressed in the staging folder,
# and every folder is 0755 whatever the umask.
# In the .deb, a static-pie program gets lintian's override for the one check
# that takes it for a shared library (a position-independent executable with
# no library needed). In the RPM every file takes SOURCE_DATE_EPOCH as its
# time (rpm only lowers later times to it), so that the package does not
# depend on when its files were made. The ZIPs keep the files as installed.
if(CPACK_GENERATOR MATCHES "^(DEB|RPM)$")
  # (One folder per component first, where the RPMs are made by component.)
  # A page that only sends man to another (".so man3/nibhex.3") becomes a
  # link to that page, as Debian's and Fedora's tools make them.
  file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
  list(FILTER pages INCLUDE REGEX "/share/man/man[1-9]/[^/]+\\.[1-9]$")
  foreach(page IN LISTS pages)
    file(READ "${page}" text LIMIT 64)
    if(text MATCHES "^\\.so man[1-9]/([^/\n]+)\n$")
      file(REMOVE "${page}")
      file(CREATE_LINK "${CMAKE_MATCH_1}.gz" "${page}.gz" SYMBOLIC)
    endif()
  endforeach()
  file(GLOB_RECURSE docs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
  list(FILTER docs INCLUDE REGEX "/share/man/man[1-9]/[^/]+\\.[1-9]$|/share/doc/[^/]+/changelog$")
  foreach(doc IN LISTS docs)
    execute_process(COMMAND gzip -9n "${doc}" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_NIBHEX_STATIC)
    file(GLOB share "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share")
    file(WRITE "${share}/lintian/overrides/nibhex"
         "# static-pie: an executable of type ET_DYN for ASLR, which needs no library\n"
         "nibhex: shared-library-lacks-prerequisites [usr/bin/nibhex]\n")
    # file(WRITE) follows the umask; a package must not.
    file(CHMOD "${share}/lintian/overrides/nibhex" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  # Folders, whoever made them (CPack too), follow the umask: 0755 in the
  # package whatever it is. Files have fixed modes from install() already.
  execute_process(COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -type d -exec chmod 0755 {} +
                  COMMAND_ERROR_IS_FATAL ANY)
  # RPM systems keep 64-bit libraries in lib64, where their loader looks;
  # the files that name the folder follow them.
  if(CPACK_GENERATOR STREQUAL "RPM")
    file(GLOB lib_dirs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/usr/lib")
    foreach(lib_dir IN LISTS lib_dirs)
      file(RENAME "${lib_dir}" "${lib_dir}64")
      # There, shared libraries are executable, as the loader maps them.
      file(GLOB shared "${lib_dir}64/*.so.*.*")
      foreach(library IN LISTS shared)
        file(CHMOD "${library}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                            WORLD_READ WORLD_EXECUTE)
      endforeach()
    endforeach()
    file(GLOB_RECURSE named "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/usr/lib64/pkgconfig/*.pc"
                            "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/usr/lib64/cmake/*-release.cmake")
    foreach(file IN LISTS named)
      file(READ "${file}" text)
      string(REPLACE "\${prefix}/lib\n" "\${prefix}/lib64\n" text "${text}")
      string(REPLACE "\${_IMPORT_PREFIX}/lib/" "\${_IMPORT_PREFIX}/lib64/" text "${text}")
      file(WRITE "${file}" "${text}")
      file(CHMOD "${file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endforeach()
  endif()
  if(CPACK_GENERATOR STREQUAL "RPM" AND DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endif()
