# Cross toolchain: 32-bit Windows, MinGW-w64 GCC with the POSIX thread model
# (std::thread/std::mutex need it), tests run under Wine.
#
#   cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE=.../toolchain-i686-w64-mingw32.cmake \
#         -DWIN_DEPS_PREFIX=<BUILD_DIR>/prefix ...
#
# WIN_DEPS_PREFIX is what scripts/windows-deps.sh fills: Boost.Filesystem,
# GoogleTest and the bin/wine-run launcher.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(_mingw i686-w64-mingw32)
set(CMAKE_C_COMPILER   ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER  ${_mingw}-windres)

set(WIN_DEPS_PREFIX "" CACHE PATH "Prefix with the cross-built Windows dependencies")
# try_compile projects get their own cache: hand the prefix over explicitly.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WIN_DEPS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
if(WIN_DEPS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH "${WIN_DEPS_PREFIX}")
  # Let find_package(Boost/GTest) look at <prefix>/lib/cmake directly.
  list(APPEND CMAKE_PREFIX_PATH "${WIN_DEPS_PREFIX}")
endif()
# Host programs from the host; headers, libraries and packages only from the
# sysroot and the prefix (never /usr/include or /usr/lib of the build host).
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The launcher sets WINEPREFIX/WINEPATH/WINEDEBUG itself, so ctest and
# gtest_discover_tests work without sourcing scripts/wine-env.sh first.
if(WIN_DEPS_PREFIX AND EXISTS "${WIN_DEPS_PREFIX}/bin/wine-run")
  set(CMAKE_CROSSCOMPILING_EMULATOR "${WIN_DEPS_PREFIX}/bin/wine-run")
else()
  find_program(WINE_EXECUTABLE wine REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${WINE_EXECUTABLE}")
endif()
