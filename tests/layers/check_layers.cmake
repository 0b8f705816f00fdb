# Fails when a source file includes a header from a folder listed below its
# own in the "Layers and subsystems" table of docs/architecture.md: each
# folder may use only the folders above it.
#
#   cmake -DROOT=<checkout> -P check_layers.cmake
#
# Quoted includes are resolved against src/ and tools/ (the include roots)
# and against the including file's folder; system and library headers are
# not looked at.
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()

file(READ "${ROOT}/docs/architecture.md" doc)
string(REGEX MATCHALL "\n\\| `[^`]+/` \\|" rows "${doc}")
set(layers "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "\n\\| `([^`]+)/` \\|" "\\1" folder "${row}")
  list(APPEND layers "${folder}")
endforeach()
list(LENGTH layers layer_count)
if(layer_count LESS 2)
  message(FATAL_ERROR "no layer table found in ${ROOT}/docs/architecture.md")
endif()

# The index of the deepest listed folder holding `path` (relative to ROOT),
# or -1 when no listed folder does.
function(layer_of path out)
  set(found -1)
  set(found_length 0)
  set(index 0)
  foreach(folder IN LISTS layers)
    string(LENGTH "${folder}" length)
    string(FIND "${path}" "${folder}/" at)
    if(at EQUAL 0 AND length GREATER found_length)
      set(found ${index})
      set(found_length ${length})
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

set(violations "")
foreach(folder IN LISTS layers)
  # The C++ sources; the page (ui/) has its own tooling and its packages.
  if(NOT folder MATCHES "^(src|tools)/" OR NOT IS_DIRECTORY "${ROOT}/${folder}")
    continue()
  endif()
  file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.hpp"
       "${ROOT}/${folder}/*.h")
  foreach(source IN LISTS sources)
    layer_of("${source}" own)
    get_filename_component(source_dir "${source}" DIRECTORY)
    file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
      set(target "")
      foreach(candidate "${source_dir}/${header}" "src/${header}" "tools/${header}")
        if(EXISTS "${ROOT}/${candidate}")
          set(target "${candidate}")
          break()
        endif()
      endforeach()
      if(target STREQUAL "")
        continue()
      endif()
      layer_of("${target}" used)
      if(used GREATER own)
        list(GET layers ${used} used_folder)
        string(APPEND violations "  ${source} includes ${header} (${used_folder}/ is listed below)\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "upward includes:\n${violations}")
endif()
message(STATUS "no upward includes in ${layer_count} folders")
