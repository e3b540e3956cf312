# The 32-bit Windows build (cmake --preset windows, on the toolchain file
# cmake/mingw-i686.toolchain.cmake): the third-party code built from the
# staged sources, the run-time DLLs beside the executables, and wine as the
# way to run what was built.

if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4 OR NOT MINGW)
  message(FATAL_ERROR "the Windows build is 32-bit MinGW-w64 (cmake --preset windows)")
endif()
if(NOT EXISTS "${MORVALDE_MINGW_DEPS}/sqlite/sqlite3.c")
  message(FATAL_ERROR "no staged third-party sources in ${MORVALDE_MINGW_DEPS}: "
                      "run tools/install-deps --windows")
endif()

# Host and module share one run-time library and one exception model: a
# framework exception thrown in Morvalde.dll is caught in rwprint.exe. With
# i686's DWARF-2 unwinding that needs libgcc as a DLL; a static libgcc
# terminates on the first throw across a DLL boundary.
add_link_options(-shared-libgcc)
# Windows' own definitions: no min/max macros, the wide API by default.
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN UNICODE _UNICODE)

# --- Third-party code (tools/install-deps --windows stages it). ---
# find_package finds these targets through the redirect folder, before any
# search.
function(morvalde_redirect_package name version)
  string(TOLOWER "${name}" file_name)
  file(WRITE "${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${file_name}-config.cmake"
       "# Defined by cmake/windows.cmake.\nset(${name}_FOUND TRUE)\n")
  file(WRITE "${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${file_name}-config-version.cmake"
       "set(PACKAGE_VERSION ${version})\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
endfunction()

# SQLite: the amalgamation of Debian's source package.
file(STRINGS "${MORVALDE_MINGW_DEPS}/sqlite/sqlite3.h" sqlite_version_line
     REGEX "^#define SQLITE_VERSION +\"")
string(REGEX MATCH "[0-9.]+" sqlite_version "${sqlite_version_line}")
add_library(mingw_sqlite3 STATIC "${MORVALDE_MINGW_DEPS}/sqlite/sqlite3.c")
target_include_directories(mingw_sqlite3 SYSTEM PUBLIC "${MORVALDE_MINGW_DEPS}/sqlite")
target_compile_definitions(mingw_sqlite3 PRIVATE SQLITE_OMIT_LOAD_EXTENSION SQLITE_DQS=0)
add_library(SQLite::SQLite3 ALIAS mingw_sqlite3)
morvalde_redirect_package(SQLite3 ${sqlite_version})

# utf8proc: utf8proc.c alone, which includes its data tables.
add_library(mingw_utf8proc STATIC "${MORVALDE_MINGW_DEPS}/utf8proc/utf8proc.c")
target_include_directories(mingw_utf8proc SYSTEM PUBLIC "${MORVALDE_MINGW_DEPS}/utf8proc")
target_compile_definitions(mingw_utf8proc PUBLIC UTF8PROC_STATIC)
add_library(PkgConfig::UTF8PROC ALIAS mingw_utf8proc)

# fmt, header-only, and nlohmann-json: the headers of Debian's packages.
add_library(mingw_fmt INTERFACE)
target_include_directories(mingw_fmt SYSTEM INTERFACE "${MORVALDE_MINGW_DEPS}/include")
target_compile_definitions(mingw_fmt INTERFACE FMT_HEADER_ONLY)
add_library(fmt::fmt ALIAS mingw_fmt)
morvalde_redirect_package(fmt 9.1.0)
add_library(mingw_nlohmann_json INTERFACE)
target_include_directories(mingw_nlohmann_json SYSTEM INTERFACE "${MORVALDE_MINGW_DEPS}/include")
add_library(nlohmann_json::nlohmann_json ALIAS mingw_nlohmann_json)
morvalde_redirect_package(nlohmann_json 3.11.2)

# GoogleTest from Debian's source (/usr/src/googletest, staged).
if(MORVALDE_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory("${MORVALDE_MINGW_DEPS}/googletest" "${PROJECT_BINARY_DIR}/googletest"
                   EXCLUDE_FROM_ALL SYSTEM)
  foreach(library gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${library})
      add_library(GTest::${library} ALIAS ${library})
    endif()
  endforeach()
  morvalde_redirect_package(GTest 1.12.1)
  # Test executables are listed when CTest runs (under wine), not at build
  # time.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()

# --- Running what was built: wine, with a prefix of its own. ---
find_program(MORVALDE_WINE wine REQUIRED)
find_program(MORVALDE_WINESERVER wineserver REQUIRED)
set(MORVALDE_WINE_PREFIX "${PROJECT_BINARY_DIR}/wine/prefix")
set(MORVALDE_WINE_TMPDIR "${PROJECT_BINARY_DIR}/wine/tmp")

# The MinGW run-time DLLs: beside the executables (the build's bin/ and the
# installed one), and on WINEPATH.
set(MORVALDE_MINGW_RUNTIME_DLLS "")
foreach(dll libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "the MinGW run-time ${dll} was not found")
  endif()
  list(APPEND MORVALDE_MINGW_RUNTIME_DLLS "${found}")
endforeach()
file(COPY ${MORVALDE_MINGW_RUNTIME_DLLS} DESTINATION "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
install(FILES ${MORVALDE_MINGW_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
set(MORVALDE_WINEPATH "")
foreach(dll IN LISTS MORVALDE_MINGW_RUNTIME_DLLS)
  get_filename_component(folder "${dll}" DIRECTORY)
  list(APPEND MORVALDE_WINEPATH "${folder}")
endforeach()
list(REMOVE_DUPLICATES MORVALDE_WINEPATH)

configure_file("${PROJECT_SOURCE_DIR}/cmake/wine-run.in" "${PROJECT_BINARY_DIR}/wine-run" @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_BINARY_DIR}/wine-run")

# --- The portable folder: cpack -G ZIP (or cmake --install into a folder). ---
# bin/ holds rwprint.exe, rwdemo.exe and every DLL they need; share/morvalde
# the bundled report and the demo database, which rwprint finds relative to
# itself.
set(CPACK_PACKAGE_NAME Morvalde)
set(CPACK_PACKAGE_VENDOR Morvalde)
set(CPACK_PACKAGE_FILE_NAME "Morvalde-${PROJECT_VERSION}-win32")
set(CPACK_GENERATOR ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
