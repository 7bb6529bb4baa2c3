# cmake -DBUILD_DIR=<build tree> -DPREFIX=<empty prefix> -P install_and_check.cmake
# Installs the build tree into PREFIX (emptied first) and checks what arrived:
# exactly the API headers and the platform headers they include, the package
# configuration, and the module library; no stand-in library, control header
# or test support.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed: ${installed}")
endif()

set(expected_headers
  include/vosk_remaccess/connector/IDFDSettingsSink.h
  include/vosk_remaccess/connector/IDynamicDeviceSettingsSink.h
  include/vosk_remaccess/tepi/Consumable.h
  include/vosk_remaccess/tepi/Enums.h
  include/vosk_remaccess/tepi/MediaInfo.h
  include/vosk_remaccess/tepi/TrayInfo.h
  include/vosk_remaccess/vosk_morvek/FatalError.h
  include/vosk_remaccess/vosk_morvek/IRemAccess.h
  include/vosk_remaccess/zel/iface/IReference.h)
file(GLOB_RECURSE headers RELATIVE ${PREFIX} ${PREFIX}/include/*)
list(SORT headers)
if(NOT headers STREQUAL expected_headers)
  message(FATAL_ERROR "installed headers differ:\n  ${headers}\nexpected:\n  ${expected_headers}")
endif()

foreach(file vosk_remaccessConfig.cmake vosk_remaccessConfigVersion.cmake vosk_remaccessTargets.cmake)
  file(GLOB found ${PREFIX}/*/cmake/vosk_remaccess/${file})
  if(NOT found)
    message(FATAL_ERROR "the package has no ${file}")
  endif()
endforeach()

# Everything else must be the module library (and on Windows its import
# library).
file(GLOB_RECURSE libraries RELATIVE ${PREFIX} ${PREFIX}/*)
list(FILTER libraries EXCLUDE REGEX "^include/|/cmake/vosk_remaccess/")
list(FILTER libraries EXCLUDE REGEX "(^|/)(lib)?vosk_remaccess\\.(so|dll|dll\\.a)$")
if(libraries)
  message(FATAL_ERROR "installed beside the module: ${libraries}")
endif()
file(GLOB_RECURSE module ${PREFIX}/*vosk_remaccess.so ${PREFIX}/*vosk_remaccess.dll)
if(NOT module)
  message(FATAL_ERROR "the module library was not installed")
endif()
message(STATUS "installed into ${PREFIX}: ${headers}; ${module}")
