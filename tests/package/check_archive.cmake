# cmake -DCPACK=<cpack> -DBUILD_DIR=<build tree> -DOUT=<folder> -DCONTENTS=<list>
#       -DCONFIG=<build type> -P check_archive.cmake
# Writes the package archive as `make package` does, into OUT (emptied
# first), lists it and checks that it holds exactly the files CONTENTS lists
# for the four components, under the archive's one top folder. Then unpacks
# it into OUT/unpacked, an empty folder, as a connector team does.
cmake_minimum_required(VERSION 3.25)
foreach(variable CPACK BUILD_DIR OUT CONTENTS CONFIG)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} not given")
  endif()
endforeach()

file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${OUT}
  RESULT_VARIABLE packed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "cpack failed (${packed}):\n${output}")
endif()
file(GLOB archives ${OUT}/*.tar.gz ${OUT}/*.zip)
list(LENGTH archives count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one archive in ${OUT}, found: ${archives}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${archives}
  RESULT_VARIABLE listed OUTPUT_VARIABLE listing)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "cannot list ${archives}")
endif()
get_filename_component(archive_name ${archives} NAME)
string(REGEX REPLACE "\\.(tar\\.gz|zip)$" "" top ${archive_name})
string(REPLACE "\n" ";" entries "${listing}")
list(FILTER entries EXCLUDE REGEX "/$")
list(FILTER entries EXCLUDE REGEX "^$")
set(outside ${entries})
list(FILTER outside EXCLUDE REGEX "^${top}/")
if(outside)
  message(FATAL_ERROR "${archive_name} holds files outside its top folder ${top}: ${outside}")
endif()
list(TRANSFORM entries REPLACE "^${top}/" "")
list(SORT entries)

string(TOLOWER "${CONFIG}" config)
file(STRINGS ${CONTENTS} expected REGEX "^(runtime|devel|bench|debug) ")
list(TRANSFORM expected REPLACE "^[a-z]+ " "")
list(TRANSFORM expected REPLACE "@CONFIG@" "${config}")
list(SORT expected)
include(${CMAKE_CURRENT_LIST_DIR}/Contents.cmake)
vm_contents_differences("${entries}" "${expected}" differences)
if(differences)
  message(FATAL_ERROR "${archive_name} differs from ${CONTENTS}:\n${differences}")
endif()
message(STATUS "${archive_name}: the files of runtime, devel, bench and debug")
file(MAKE_DIRECTORY ${OUT}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archives}
  WORKING_DIRECTORY ${OUT}/unpacked RESULT_VARIABLE unpacked)
if(NOT unpacked EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${archives}")
endif()
