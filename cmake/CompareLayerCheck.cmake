# Runs the layer check (CheckLayers.cmake) over a tree that breaks the layers
# and compares what it reports with the report expected of that tree.
#   cmake -DSOURCE_DIR=<tree> -DEXPECTED=<file> -P CompareLayerCheck.cmake
#
# The check must fail; its violation lines and its count, in their order, must
# be the lines of the expected file.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT EXPECTED)
  message(FATAL_ERROR "SOURCE_DIR and EXPECTED must be given")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR}
          -P ${CMAKE_CURRENT_LIST_DIR}/CheckLayers.cmake
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the layer check passed a tree that breaks the layers:\n${output}")
endif()

# The report without CMake's framing of the fatal error (the script's line
# number, the indent), so that the expected file holds the report alone.
string(REPLACE "\n" ";" lines "${output}")
set(report "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line MATCHES "^layer violation: " OR line MATCHES "^[0-9]+ includes point against the layers$")
    string(APPEND report "${line}\n")
  endif()
endforeach()

file(READ "${EXPECTED}" expected)
if(NOT report STREQUAL expected)
  message(FATAL_ERROR "the layer check reported\n${report}instead of (${EXPECTED})\n${expected}")
endif()
message(STATUS "the layer check reported what ${EXPECTED} expects")
