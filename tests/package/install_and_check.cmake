# cmake -DBUILD_DIR=<build tree> -DPREFIX=<folder> -DCONTENTS=<list> -DCONFIG=<build type>
#       -P install_and_check.cmake
# Installs each component of the build tree into PREFIX/<component> (emptied
# first) and checks that exactly the files CONTENTS lists for it arrived, one
# "<component> <path>" a line (@CONFIG@ the build type in lower case). Then
# installs the whole package into PREFIX/all, where the connector and the
# bench tests find it.
cmake_minimum_required(VERSION 3.25)
foreach(variable BUILD_DIR PREFIX CONTENTS CONFIG)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} not given")
  endif()
endforeach()

function(install_into prefix)
  file(REMOVE_RECURSE ${prefix})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${ARGN}
    RESULT_VARIABLE installed OUTPUT_QUIET)
  if(NOT installed EQUAL 0)
    message(FATAL_ERROR "cmake --install ${BUILD_DIR} ${ARGN} failed: ${installed}")
  endif()
endfunction()

# The files of one component, as the list expects them.
function(expected_files component out)
  string(TOLOWER "${CONFIG}" config)
  file(STRINGS ${CONTENTS} lines REGEX "^${component} ")
  list(TRANSFORM lines REPLACE "^${component} " "")
  list(TRANSFORM lines REPLACE "@CONFIG@" "${config}")
  set(${out} ${lines} PARENT_SCOPE)
endfunction()

set(failures "")
foreach(component runtime devel bench)
  install_into(${PREFIX}/${component} --component ${component})
  file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${PREFIX}/${component}
    ${PREFIX}/${component}/*)
  list(SORT installed)
  expected_files(${component} expected)
  set(unexpected ${installed})
  set(missing ${expected})
  if(expected AND installed)
    list(REMOVE_ITEM unexpected ${expected})
    list(REMOVE_ITEM missing ${installed})
  endif()
  if(unexpected OR missing)
    string(APPEND failures "\n${component}:\n  not expected: ${unexpected}\n  missing: ${missing}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "the components install other files than ${CONTENTS} lists:${failures}")
endif()

install_into(${PREFIX}/all)
message(STATUS "installed runtime, devel and bench into ${PREFIX}/<component> and ${PREFIX}/all")
