# Checks that the includes of the module's tree point down its layers only.
#   cmake -DSOURCE_DIR=<tree> -P CheckLayers.cmake
#
# The layers, from the bottom:
#   errors      errors/include                       the error type every layer raises
#   platform    platform/<library>/include           the platform stand-ins
#   interfaces  interfaces/include                   the module's view of the platform
#   api         remaccess/include                    the connector's headers of the module
#   fileutils   fileutils/src                        the module's directory utilities
#   module      remaccess/src                        the module's units
# A file may include its own folder, its own layer and the layers below it:
# the connector's headers never reach the module's units, and the directory
# utilities know nothing of the module that uses them.
# A platform library's control/ and src/ headers are its own: only that
# library's files may include them, so the module never reaches a stand-in's
# test controls. The programs and tests above the module (host/, tests/,
# bench/, fuzz/, examples/) are not checked: they reach what their targets
# link, the control headers included.
#
# Every include in quotes must be found in the tree; one in angle brackets is
# checked when it names a file of the tree and taken as a system header
# otherwise. Each include that points the wrong way is listed, and the run
# fails.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR not given")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(LAYERS errors platform interfaces api fileutils module)

# Include folders: <rank>|<layer>|<owner>|<folder>. The owner is empty for a
# public folder and names the platform library for its private ones.
set(FOLDERS "")
function(add_folder layer owner folder)
  list(FIND LAYERS ${layer} rank)
  if(IS_DIRECTORY "${SOURCE_DIR}/${folder}")
    set(FOLDERS "${FOLDERS};${rank}|${layer}|${owner}|${folder}" PARENT_SCOPE)
  endif()
endfunction()

add_folder(errors "" errors/include)
file(GLOB PLATFORM_LIBRARIES LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}/platform"
  "${SOURCE_DIR}/platform/*")
foreach(library IN LISTS PLATFORM_LIBRARIES)
  if(IS_DIRECTORY "${SOURCE_DIR}/platform/${library}")
    add_folder(platform "" platform/${library}/include)
    add_folder(platform ${library} platform/${library}/control)
    add_folder(platform ${library} platform/${library}/src)
  endif()
endforeach()
add_folder(interfaces "" interfaces/include)
add_folder(api "" remaccess/include)
add_folder(fileutils "" fileutils/src)
add_folder(module "" remaccess/src)

# The layer, rank and platform library of a file of the tree.
function(place_of relative out_layer out_rank out_library)
  set(layer "")
  set(library "")
  if(relative MATCHES "^errors/")
    set(layer errors)
  elseif(relative MATCHES "^platform/([^/]+)/")
    set(layer platform)
    set(library ${CMAKE_MATCH_1})
  elseif(relative MATCHES "^interfaces/")
    set(layer interfaces)
  elseif(relative MATCHES "^remaccess/include/")
    set(layer api)
  elseif(relative MATCHES "^fileutils/")
    set(layer fileutils)
  elseif(relative MATCHES "^remaccess/")
    set(layer module)
  endif()
  list(FIND LAYERS "${layer}" rank)
  set(${out_layer} "${layer}" PARENT_SCOPE)
  set(${out_rank} ${rank} PARENT_SCOPE)
  set(${out_library} "${library}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE SOURCES RELATIVE "${SOURCE_DIR}"
  "${SOURCE_DIR}/errors/*.h" "${SOURCE_DIR}/errors/*.cpp"
  "${SOURCE_DIR}/platform/*.h" "${SOURCE_DIR}/platform/*.cpp"
  "${SOURCE_DIR}/interfaces/*.h" "${SOURCE_DIR}/interfaces/*.cpp"
  "${SOURCE_DIR}/remaccess/*.h" "${SOURCE_DIR}/remaccess/*.cpp"
  "${SOURCE_DIR}/fileutils/*.h" "${SOURCE_DIR}/fileutils/*.cpp")
list(SORT SOURCES)

set(VIOLATIONS "")
set(CHECKED 0)
foreach(source IN LISTS SOURCES)
  place_of("${source}" layer rank library)
  get_filename_component(own_folder "${SOURCE_DIR}/${source}" DIRECTORY)
  file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "include[ \t]*([<\"])([^>\"]+)[>\"]" ignored "${line}")
    set(quoted "${CMAKE_MATCH_1}")
    set(included "${CMAKE_MATCH_2}")
    math(EXPR CHECKED "${CHECKED} + 1")
    if(quoted STREQUAL "\"" AND EXISTS "${own_folder}/${included}")
      continue()
    endif()
    set(found "")
    foreach(entry IN LISTS FOLDERS)
      if(entry STREQUAL "")
        continue()
      endif()
      string(REPLACE "|" ";" fields "${entry}")
      list(GET fields 3 folder)
      if(EXISTS "${SOURCE_DIR}/${folder}/${included}")
        set(found "${fields}")
        break()
      endif()
    endforeach()
    if(found STREQUAL "")
      if(quoted STREQUAL "\"")
        list(APPEND VIOLATIONS "${source} includes ${included}, which is in no layer")
      endif()
      continue()
    endif()
    list(GET found 0 target_rank)
    list(GET found 1 target_layer)
    list(GET found 2 target_owner)
    if(target_rank GREATER rank)
      list(APPEND VIOLATIONS "${source} (${layer}) includes ${included} (${target_layer})")
    elseif(NOT target_owner STREQUAL "" AND NOT target_owner STREQUAL library)
      list(APPEND VIOLATIONS
        "${source} (${layer}) includes ${included} (private to platform/${target_owner})")
    endif()
  endforeach()
endforeach()

list(LENGTH VIOLATIONS count)
if(count GREATER 0)
  foreach(violation IN LISTS VIOLATIONS)
    message("layer violation: ${violation}")
  endforeach()
  message(FATAL_ERROR "${count} includes point against the layers")
endif()
message(STATUS "${CHECKED} includes checked; all point down the layers")
