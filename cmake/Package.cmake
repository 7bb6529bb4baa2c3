# What `cmake --install` puts into the prefix, in three components, and the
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
# Without COMPONENTS the package is devel, with runtime when installed. The
# test support of the repository is not installed.
include(CMakePackageConfigHelpers)

set(VM_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vosk_remaccess)
set(VM_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/vosk_remaccess)

# Installs targets into one component, with their export set of the same name.
function(vm_install_component component)
  install(TARGETS ${ARGN}
    EXPORT vosk_remaccess-${component}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${component}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${component})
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
# The sample models, and the simulator's scenarios with the fixtures they
# load from beside themselves.
install(DIRECTORY tests/fixtures/
  DESTINATION ${VM_SHARE_DIR}/fixtures COMPONENT bench
  FILES_MATCHING PATTERN "*.json" PATTERN upward_includes EXCLUDE)
install(DIRECTORY host/scenarios/
  DESTINATION ${VM_SHARE_DIR}/scenarios COMPONENT bench)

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
# `make package`: one archive with the three components, the one a connector
# team fetches: .tar.gz from the Linux build, .zip from the Windows build.
set(CPACK_PACKAGE_NAME vosk_remaccess)
set(CPACK_PACKAGE_VENDOR "vosk_remaccess")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_COMPONENTS_ALL runtime devel bench)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PACKAGE_FILE_NAME vosk_remaccess-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME})
include(CPack)
