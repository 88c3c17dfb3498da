# Joins the meta-type descriptions (JSON arrays written by moc --collect-json)
# of several targets into one array.
#   cmake -P MergeMetatypes.cmake <output> <input>...
# The texts are joined as strings, never as CMake lists: a description may
# hold a ";".
set(out_file "${CMAKE_ARGV3}")
set(joined "")
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 4 ${last})
  file(READ "${CMAKE_ARGV${i}}" text)
  string(STRIP "${text}" text)
  string(REGEX REPLACE "^\\[" "" text "${text}")
  string(REGEX REPLACE "\\]$" "" text "${text}")
  string(STRIP "${text}" text)
  if(NOT text STREQUAL "")
    if(NOT joined STREQUAL "")
      string(APPEND joined ",\n")
    endif()
    string(APPEND joined "${text}")
  endif()
endforeach()
file(WRITE "${out_file}.tmp" "[\n${joined}\n]\n")
file(COPY_FILE "${out_file}.tmp" "${out_file}" ONLY_IF_DIFFERENT)
file(REMOVE "${out_file}.tmp")
