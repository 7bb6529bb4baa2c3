# cmake -DBUILD_DIR=<build tree> -DSOURCE_DIR=<source tree> [-DCHECK_PATHS=ON] -DPREFIX=<folder> -DCONTENTS=<list> -DCONFIG=<build type>
#       -P install_and_check.cmake
# Installs each component of the build tree into PREFIX/<component> (emptied
# first) and checks that exactly the files CONTENTS lists for it arrived, one
# "<component> <path>" a line (@CONFIG@ the build type in lower case; a path
# ending in "/*" stands for whatever that folder holds, a generated reference
# say, and the folder must hold something). Then installs the whole package
# into PREFIX/all, where the connector and the bench tests find it, and, with
# CHECK_PATHS, checks that no installed file names the source or the build
# tree.
cmake_minimum_required(VERSION 3.25)
foreach(variable BUILD_DIR SOURCE_DIR PREFIX CONTENTS CONFIG)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} not given")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/Contents.cmake)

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
foreach(component runtime devel bench debug)
  install_into(${PREFIX}/${component} --component ${component})
  file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${PREFIX}/${component}
    ${PREFIX}/${component}/*)
  list(SORT installed)
  expected_files(${component} expected)
  vm_contents_differences("${installed}" "${expected}" differences)
  if(differences)
    string(APPEND failures "\n${component}:\n${differences}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "the components install other files than ${CONTENTS} lists:${failures}")
endif()

install_into(${PREFIX}/all)
if(NOT CHECK_PATHS)
  message(STATUS "installed runtime, devel, bench and debug into ${PREFIX}/<component> and ${PREFIX}/all")
  return()
endif()
# A path of the build machine in an installed file would be a fallback that
# works only there: none may name the source tree or the build tree.
file(GLOB_RECURSE everything LIST_DIRECTORIES false ${PREFIX}/all/*)
foreach(tree ${SOURCE_DIR} ${BUILD_DIR})
  string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" pattern "${tree}")
  foreach(file ${everything})
    file(STRINGS ${file} naming REGEX "${pattern}" LIMIT_COUNT 1)
    if(naming)
      string(APPEND failures "\n${file} names ${tree}: ${naming}")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "installed files name the build machine's trees:${failures}")
endif()
message(STATUS "installed runtime, devel, bench and debug into ${PREFIX}/<component> and ${PREFIX}/all")
