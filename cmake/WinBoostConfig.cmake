# Installed as <prefix>/lib/cmake/Boost-1.81.0/BoostConfig.cmake by
# scripts/windows-deps.sh. Gives the cross build the same targets Debian's
# Boost CMake packages give the Linux build, so the project calls
#   find_package(Boost 1.81 REQUIRED COMPONENTS filesystem system date_time)
# unchanged on both sides.
#   headers    -> <prefix>/include/boost (symlink to /usr/include/boost)
#   filesystem -> <prefix>/lib/libboost_filesystem.a (cross-built, static)
#   system, date_time -> header-only in 1.81 for what is used here

get_filename_component(_winboost_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

set(Boost_VERSION 1.81.0)
set(Boost_VERSION_STRING 1.81.0)
set(Boost_VERSION_MAJOR 1)
set(Boost_VERSION_MINOR 81)
set(Boost_VERSION_PATCH 0)
set(Boost_INCLUDE_DIRS "${_winboost_prefix}/include")
set(Boost_LIBRARIES "")

if(NOT TARGET Boost::headers)
  add_library(Boost::headers INTERFACE IMPORTED)
  set_target_properties(Boost::headers PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_winboost_prefix}/include"
    # No MSVC-style auto-linking; static linking of the compiled parts.
    INTERFACE_COMPILE_DEFINITIONS "BOOST_ALL_NO_LIB")
  add_library(Boost::boost ALIAS Boost::headers)
endif()

set(_winboost_header_only system date_time)
set(Boost_FOUND TRUE)
foreach(_c IN LISTS Boost_FIND_COMPONENTS)
  set(Boost_${_c}_FOUND FALSE)
  if(_c IN_LIST _winboost_header_only)
    if(NOT TARGET Boost::${_c})
      add_library(Boost::${_c} INTERFACE IMPORTED)
      set_target_properties(Boost::${_c} PROPERTIES INTERFACE_LINK_LIBRARIES Boost::headers)
    endif()
    set(Boost_${_c}_FOUND TRUE)
  elseif(_c STREQUAL "filesystem" AND EXISTS "${_winboost_prefix}/lib/libboost_filesystem.a")
    if(NOT TARGET Boost::filesystem)
      add_library(Boost::filesystem STATIC IMPORTED)
      set_target_properties(Boost::filesystem PROPERTIES
        IMPORTED_LOCATION "${_winboost_prefix}/lib/libboost_filesystem.a"
        INTERFACE_LINK_LIBRARIES "Boost::headers;@WIN_BOOST_FS_SYSLIBS@")
    endif()
    set(Boost_${_c}_FOUND TRUE)
  endif()
  if(Boost_${_c}_FOUND)
    list(APPEND Boost_LIBRARIES Boost::${_c})
  elseif(Boost_FIND_REQUIRED_${_c})
    set(Boost_FOUND FALSE)
    set(Boost_NOT_FOUND_MESSAGE "Boost component '${_c}' is not available in the Windows cross prefix ${_winboost_prefix}")
  endif()
endforeach()
