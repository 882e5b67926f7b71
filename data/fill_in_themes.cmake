# Fills a template with the theme list that the built program prints for a bare --theme, so
# that the manual page and the shell completion always name the program's own themes.
#   cmake -DPROGRAM=path -DTEMPLATE=file.in -DOUTPUT=file -DVERSION=x.y.z -P fill_in_themes.cmake
# In the template, @SPARKREC_THEME_NAMES@ becomes the names separated by blanks,
# @SPARKREC_THEMES_MAN@ one manual-page paragraph per theme, and @SPARKREC_VERSION@ the version.
execute_process(COMMAND "${PROGRAM}" --theme
  OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --theme failed (${status}): ${errors}")
endif()

set(SPARKREC_THEME_NAMES "")
set(SPARKREC_THEMES_MAN "")
# Descriptions hold semicolons, which would split a CMake list: keep them out of the way.
string(ASCII 1 semicolon)
string(REPLACE ";" "${semicolon}" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # "  NAME                 DESCRIPTION (dark)"; the header line does not match.
  if(NOT line MATCHES "^  ([a-z0-9-]+) +(.*) \\((dark|light)\\)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(description "${CMAKE_MATCH_2}")
  set(kind "${CMAKE_MATCH_3}")
  string(REPLACE "${semicolon}" ";" description "${description}")
  string(REPLACE "\\" "\\e" description "${description}")
  string(REPLACE "-" "\\-" roff_name "${name}")
  list(APPEND SPARKREC_THEME_NAMES "${name}")
  string(APPEND SPARKREC_THEMES_MAN ".TP\n.B ${roff_name}\n\\&${description} (${kind})\n")
endforeach()
list(LENGTH SPARKREC_THEME_NAMES count)
if(count EQUAL 0)
  message(FATAL_ERROR "no themes in the output of ${PROGRAM} --theme:\n${listing}")
endif()
list(JOIN SPARKREC_THEME_NAMES " " SPARKREC_THEME_NAMES)
string(REGEX REPLACE "\n$" "" SPARKREC_THEMES_MAN "${SPARKREC_THEMES_MAN}")
set(SPARKREC_VERSION "${VERSION}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
