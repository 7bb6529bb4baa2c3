# What `cmake --install` puts into the prefix, and the package configuration
# through which a connector or a host finds it:
#   find_package(vosk_remaccess 1.0 CONFIG REQUIRED)
#   vosk_remaccess::api     headers only: IRemAccess.h, FatalError.h and the
#                           platform headers they include; needs Boost's headers
#   vosk_remaccess::module  the loadable module library (its path, for a host)
# The stand-ins' libraries, their control headers and the test support are
# not installed: on the controller the platform provides its own.
include(CMakePackageConfigHelpers)

set(VM_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vosk_remaccess)

install(TARGETS remaccess_api vosk_remaccess
  EXPORT vosk_remaccessTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The API headers, and of the platform's public headers exactly those that the
# API headers include.
install(DIRECTORY remaccess/include/vosk_morvek
  DESTINATION ${VM_INSTALL_INCLUDEDIR})
install(FILES
    platform/connector/include/connector/IDFDSettingsSink.h
    platform/connector/include/connector/IDynamicDeviceSettingsSink.h
  DESTINATION ${VM_INSTALL_INCLUDEDIR}/connector)
install(FILES
    platform/tepi/include/tepi/Consumable.h
    platform/tepi/include/tepi/Enums.h
    platform/tepi/include/tepi/MediaInfo.h
    platform/tepi/include/tepi/TrayInfo.h
  DESTINATION ${VM_INSTALL_INCLUDEDIR}/tepi)
install(FILES platform/iface/include/zel/iface/IReference.h
  DESTINATION ${VM_INSTALL_INCLUDEDIR}/zel/iface)

install(EXPORT vosk_remaccessTargets
  NAMESPACE vosk_remaccess::
  DESTINATION ${VM_PACKAGE_DIR})

configure_package_config_file(cmake/vosk_remaccessConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vosk_remaccessConfig.cmake
  INSTALL_DESTINATION ${VM_PACKAGE_DIR})
# The connector is built against the declaration order of IRemAccess, so only
# the same major version is compatible.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vosk_remaccessConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/vosk_remaccessConfig.cmake
    ${PROJECT_BINARY_DIR}/vosk_remaccessConfigVersion.cmake
  DESTINATION ${VM_PACKAGE_DIR})
