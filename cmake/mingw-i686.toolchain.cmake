# 32-bit Windows with MinGW-w64 (i686-w64-mingw32), the -posix variant of the
# compiler: the win32 thread model has no std::thread.
#
# The third-party code comes from MORVALDE_MINGW_DEPS, staged by
# `tools/install-deps --windows`. Libraries, headers and packages are looked
# up only under the MinGW tree and that folder, never among the Linux ones;
# programs (objdump, wine) are the build machine's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_OBJDUMP i686-w64-mingw32-objdump)

if(NOT MORVALDE_MINGW_DEPS)
  set(MORVALDE_MINGW_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build-deps/mingw")
endif()
get_filename_component(MORVALDE_MINGW_DEPS "${MORVALDE_MINGW_DEPS}" ABSOLUTE)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MORVALDE_MINGW_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32 "${MORVALDE_MINGW_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# No .pc file of the build machine applies to Windows.
set(ENV{PKG_CONFIG_LIBDIR} "${MORVALDE_MINGW_DEPS}/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
