# What `cmake --install` puts into the prefix, in four components, and the
# package configuration through which a connector, a host or a bench test
# finds them:
#   find_package(vosk_remaccess 1.0 CONFIG REQUIRED [COMPONENTS runtime devel bench])
# runtime  the loadable module library           vosk_remaccess::module
# devel    the connector's interface: IRemAccess.h, FatalError.h, the sink
#          and tepi headers they include, IVoskMorvekConnector.h and
#          kesh2/Module.h; the tepi library that defines the value types'
#          operations                             vosk_remaccess::api
# bench    everything to run the module without the controller: the platform
#          stand-ins with their public and control headers, the simulator
#          remaccess-host, the sample model fixtures and scenarios
#                                                 vosk_remaccess::bench
#                                                 vosk_remaccess::remaccess-host
# debug    the debug information of every installed binary, apart: the
#          binaries themselves are installed stripped, each with a link to
#          its <file>.debug beside it
# Without COMPONENTS the package is devel, with runtime when installed. The
# test support of the repository is not installed. The documentation a
# connector team reads (the connector guide, the sink numbers, the HTML
# reference, the simulator's and the model fixtures' formats and the
# connector example) goes with devel into share/doc/vosk_remaccess.
include(CMakePackageConfigHelpers)

set(VM_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vosk_remaccess)
set(VM_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/vosk_remaccess)

set(VM_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vosk_remaccess)

# An installed binary is stripped of its debug information and its local
# symbols; the debug information goes into
# <file>.debug of the debug component beside it, found by debuggers through
# the link the stripped file keeps. The .debug files are split off in the
# build (debug_information, part of every build); the installed copy is
# stripped where it lands.
add_custom_target(debug_information ALL)
set(VM_DEBUG_DIR ${PROJECT_BINARY_DIR}/debug)
function(vm_install_debug_apart target destination component)
  set(debug_file ${VM_DEBUG_DIR}/$<TARGET_FILE_NAME:${target}>.debug)
  add_custom_command(OUTPUT ${VM_DEBUG_DIR}/${target}.stamp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VM_DEBUG_DIR}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug_file}
    COMMAND ${CMAKE_COMMAND} -E touch ${VM_DEBUG_DIR}/${target}.stamp
    DEPENDS ${target}
    VERBATIM)
  add_custom_target(debug_information_${target} DEPENDS ${VM_DEBUG_DIR}/${target}.stamp)
  add_dependencies(debug_information debug_information_${target})
  install(FILES ${debug_file} DESTINATION ${destination} COMPONENT debug)
  install(CODE "
    set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\")
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --strip-unneeded
        --add-gnu-debuglink=${debug_file} \"\${installed}\"
      RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
      message(FATAL_ERROR \"cannot strip \${installed}\")
    endif()" COMPONENT ${component})
endfunction()

# Installs targets into one component, with their export set of the same name.
function(vm_install_component component)
  install(TARGETS ${ARGN}
    EXPORT vosk_remaccess-${component}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${component}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${component})
  foreach(target ${ARGN})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" OR (WIN32 AND type STREQUAL "SHARED_LIBRARY"))
      vm_install_debug_apart(${target} ${CMAKE_INSTALL_BINDIR} ${component})
    elseif(type STREQUAL "SHARED_LIBRARY")
      vm_install_debug_apart(${target} ${CMAKE_INSTALL_LIBDIR} ${component})
    endif()
  endforeach()
  install(EXPORT vosk_remaccess-${component}
    FILE vosk_remaccess-${component}-targets.cmake
    NAMESPACE vosk_remaccess::
    DESTINATION ${VM_PACKAGE_DIR}
    COMPONENT ${component})
endfunction()

# ---------------------------------------------------------------- runtime
vm_install_component(runtime vosk_remaccess)

# ------------------------------------------------------------------ devel
vm_install_component(devel remaccess_api tepi)
# The API headers with the error type's header, and of the platform's public
# headers those that the API headers include and those a connector
# implements or the framework hands out.
install(DIRECTORY remaccess/include/vosk_morvek
  DESTINATION ${VM_INSTALL_INCLUDEDIR} COMPONENT devel)
install(FILES errors/include/errors/FatalError.h
  DESTINATION ${VM_INSTALL_INCLUDEDIR}/errors COMPONENT devel)
install(FILES
    platform/connector/include/connector/IDFDSettingsSink.h
    platform/connector/include/connector/IDynamicDeviceSettingsSink.h
    platform/connector/include/connector/IVoskMorvekConnector.h
  DESTINATION ${VM_INSTALL_INCLUDEDIR}/connector COMPONENT devel)
install(DIRECTORY platform/tepi/include/tepi
  DESTINATION ${VM_INSTALL_INCLUDEDIR} COMPONENT devel)
install(FILES platform/iface/include/zel/iface/IReference.h
  DESTINATION ${VM_INSTALL_INCLUDEDIR}/zel/iface COMPONENT devel)
install(FILES platform/kesh2/include/kesh2/Module.h
  DESTINATION ${VM_INSTALL_INCLUDEDIR}/kesh2 COMPONENT devel)

configure_package_config_file(cmake/vosk_remaccessConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vosk_remaccessConfig.cmake
  INSTALL_DESTINATION ${VM_PACKAGE_DIR}
  PATH_VARS VM_SHARE_DIR)
# The connector is built against the declaration order of IRemAccess, so only
# the same major version is compatible.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vosk_remaccessConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/vosk_remaccessConfig.cmake
    ${PROJECT_BINARY_DIR}/vosk_remaccessConfigVersion.cmake
  DESTINATION ${VM_PACKAGE_DIR} COMPONENT devel)

# ------------------------------------------------------------------ bench
# A test program of the bench links vosk_remaccess::bench: the connector's
# interface, the stand-ins it sets up and looks at through their control
# headers, and the loader's library; the package's configuration adds the
# installed module's path as VOSK_REMACCESS_MODULE_FILE.
add_library(remaccess_bench_kit INTERFACE)
target_link_libraries(remaccess_bench_kit INTERFACE
  remaccess_api kesh2_control persist_control connector_control sysconfig_control
  engineinfo_control dmldus_control ${CMAKE_DL_LIBS})
set_target_properties(remaccess_bench_kit PROPERTIES EXPORT_NAME bench)

vm_install_component(bench
  remaccess_bench_kit remaccess-host
  dmldus persisttypes kesh2 activeobject persist sysconfig connector zellang engineinfo
  kesh2_control persist_control connector_control sysconfig_control engineinfo_control
  dmldus_control)
install(DIRECTORY
    platform/activeobject/include/
    platform/dmldus/include/
    platform/engineinfo/include/
    platform/persist/include/
    platform/persisttypes/include/
    platform/sysconfig/include/
    platform/zellang/include/
    platform/kesh2/control/
    platform/persist/control/
    platform/connector/control/
    platform/sysconfig/control/
    platform/engineinfo/control/
    platform/dmldus/control/
  DESTINATION ${VM_INSTALL_INCLUDEDIR} COMPONENT bench)
# The simulator's scenarios with the fixtures they load from beside
# themselves, and the sample models in the same fixtures folder, where the
# simulator looks for a fixture not beside its scenario.
install(DIRECTORY host/scenarios/
  DESTINATION ${VM_SHARE_DIR}/scenarios COMPONENT bench)
install(DIRECTORY tests/fixtures/
  DESTINATION ${VM_SHARE_DIR}/scenarios/fixtures COMPONENT bench
  FILES_MATCHING PATTERN "*.json" PATTERN upward_includes EXCLUDE)

# ------------------------------------------------------ documentation
# What a connector team reads first, with devel: the guide and the sink
# numbers, the HTML reference built from them and the headers, the
# simulator's scenario format, the model fixtures' format and the connector
# example.
install(FILES docs/connector-guide.md docs/sink-numbers.md
  DESTINATION ${VM_DOC_DIR} COMPONENT devel)
install(FILES host/README.md DESTINATION ${VM_DOC_DIR} RENAME remaccess-host.md COMPONENT devel)
install(FILES platform/persist/README.md DESTINATION ${VM_DOC_DIR} RENAME model-fixtures.md
  COMPONENT devel)
install(DIRECTORY examples/connector DESTINATION ${VM_DOC_DIR}/examples COMPONENT devel)
find_package(Doxygen REQUIRED)
file(GLOB VM_REFERENCE_INPUTS CONFIGURE_DEPENDS
  docs/*.md remaccess/include/vosk_morvek/*.h errors/include/errors/*.h
  platform/connector/include/connector/*.h platform/tepi/include/tepi/*.h)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/docs/html/index.html
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${PROJECT_BINARY_DIR}/docs/html
  COMMAND Doxygen::doxygen ${PROJECT_BINARY_DIR}/docs/Doxyfile
  DEPENDS ${VM_REFERENCE_INPUTS} ${PROJECT_BINARY_DIR}/docs/Doxyfile
  COMMENT "The HTML reference (Doxygen)")
add_custom_target(reference_html ALL DEPENDS ${PROJECT_BINARY_DIR}/docs/html/index.html)
install(DIRECTORY ${PROJECT_BINARY_DIR}/docs/html DESTINATION ${VM_DOC_DIR} COMPONENT devel)

if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # A Windows bench has no MinGW: the programs and libraries are linked
  # against its shared runtime (exceptions cross the DLL boundaries), so its
  # DLLs go beside them, as they sit beside the controller's executable.
  # The file itself, under the name the loader asks for, never a link to it.
  foreach(dll libstdc++-6.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      message(FATAL_ERROR "${CMAKE_CXX_COMPILER} has no ${dll} for the bench")
    endif()
    file(REAL_PATH ${path} path)
    install(FILES ${path} DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${dll} COMPONENT bench)
  endforeach()
endif()

# ------------------------------------------------------------------ CPack
# `make package`: one archive with the four components, the one a connector
# team fetches: .tar.gz from the Linux build, .zip from the Windows build.
set(CPACK_PACKAGE_NAME vosk_remaccess)
set(CPACK_PACKAGE_VENDOR "vosk_remaccess")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_COMPONENTS_ALL runtime devel bench debug)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PACKAGE_FILE_NAME vosk_remaccess-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME})
include(CPack)
