# Writes the changelog that Debian packages carry, made from CHANGELOG.md:
# each "## <version> (<YYYY-MM-DD>)" section becomes one entry, each "- "
# item a "*" line, other text an item of its own; Markdown emphasis and code
# marks are dropped.
#
#   nibhex_debian_changelog(<CHANGELOG.md> <output> <maintainer>)
function(nibhex_debian_changelog source output maintainer)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(STRINGS ${source} lines)
  # One body per release, newest first, with its version and day.
  set(count 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ([^ ]+) \\(([0-9]+-[0-9]+-[0-9]+)\\)")
      math(EXPR count "${count} + 1")
      set(version_${count} ${CMAKE_MATCH_1})
      set(day_${count} ${CMAKE_MATCH_2})
      set(body_${count} "")
    elseif(line MATCHES "^## ")
      message(FATAL_ERROR "${source}: a release heading needs a date: ## <version> (YYYY-MM-DD): ${line}")
    elseif(count GREATER 0 AND NOT line STREQUAL "")
      string(REGEX REPLACE "\\*\\*|`" "" line "${line}")
      if(line MATCHES "^- (.*)")
        string(APPEND body_${count} "  * ${CMAKE_MATCH_1}\n")
      elseif(line MATCHES "^  +(.*)")
        string(APPEND body_${count} "    ${CMAKE_MATCH_1}\n")
      else()
        string(APPEND body_${count} "  * ${line}\n")
      endif()
    endif()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${source}: no release section (## <version> (YYYY-MM-DD))")
  endif()
  # Each entry's time is its day's start, and later than the entry below it:
  # a release on the same day as the one before it comes an hour after it.
  set(previous -1)
  foreach(i RANGE ${count} 1 -1)
    execute_process(COMMAND date -u -d "${day_${i}}" +%s OUTPUT_VARIABLE seconds
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(NOT seconds GREATER previous)
      math(EXPR seconds "${previous} + 3600")
    endif()
    set(previous ${seconds})
    execute_process(COMMAND date -u -R -d "@${seconds}" OUTPUT_VARIABLE date_${i}
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  set(text "")
  foreach(i RANGE 1 ${count})
    if(i GREATER 1)
      string(APPEND text "\n")
    endif()
    string(APPEND text "nibhex (${version_${i}}) unstable; urgency=medium\n\n${body_${i}}"
                       "\n -- ${maintainer}  ${date_${i}}\n")
  endforeach()
  file(WRITE ${output} "${text}")
endfunction()
