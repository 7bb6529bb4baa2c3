# vm_stand_in(NAME <target> [OUTPUT <file name>] SOURCES ... [DEPENDS ...])
# A platform stand-in: one shared library, its public headers in include/ and
# its test-control headers in control/, offered as the separate target
# <target>_control so that only tests and the host can reach them. Installed
# (the bench component, cmake/Package.cmake), both header folders land in the
# package's one include folder, and each library finds the others beside it.
function(vm_stand_in)
  cmake_parse_arguments(ARG "" "NAME;OUTPUT" "SOURCES;DEPENDS" ${ARGN})
  add_library(${ARG_NAME} SHARED ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${VM_INSTALL_INCLUDEDIR}>)
  target_include_directories(${ARG_NAME} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/control)
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPENDS})
  set_target_properties(${ARG_NAME} PROPERTIES INSTALL_RPATH "$ORIGIN")
  if(ARG_OUTPUT)
    set_target_properties(${ARG_NAME} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT})
  endif()
  add_library(${ARG_NAME}_control INTERFACE)
  target_include_directories(${ARG_NAME}_control INTERFACE
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/control>)
  target_link_libraries(${ARG_NAME}_control INTERFACE ${ARG_NAME})
endfunction()
