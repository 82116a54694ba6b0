# CMake toolchain file: cross-compile for 64-bit Windows with MinGW-w64 (GCC)
# on a Debian/Ubuntu host, and run the resulting .exe files under Wine.
#
#   cmake -S . -B build-win -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# Packages: g++-mingw-w64-x86-64-posix (or g++-mingw-w64-x86-64), wine64, wine.
#
# Options (cache variables):
#   MINGW_TOOLCHAIN_PREFIX  target triplet (default x86_64-w64-mingw32)
#   MINGW_WINE              Wine loader used as CMAKE_CROSSCOMPILING_EMULATOR
#                           (default: /usr/lib/wine/wine64, else wine64/wine on
#                           PATH; set to an empty string to disable)
#
# With an emulator found, add_test(NAME x COMMAND <exe-target>) and
# gtest_discover_tests() run the .exe through Wine automatically.  The
# emulator is wrapped in
#   env WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=
# so Wine stays quiet, never offers to install Mono/Gecko and writes no menu
# entries under $HOME.  WINEPREFIX is taken from the environment at test time
# (Wine defaults to ~/.wine).  Before running ctest, point WINEPREFIX at a
# throw-away directory, run `wineboot -i`, then start `wineserver -p` and one
# warm-up `wine64 <exe>` with stdin/stdout/stderr on /dev/null: otherwise the
# wineserver and Wine services started by the first test inherit ctest's
# stderr pipe and every test waits ~2.5 s for them (or forever with -p).
# .ci/windows does all of that.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TOOLCHAIN_PREFIX "x86_64-w64-mingw32" CACHE STRING
    "MinGW-w64 target triplet")

# Prefer the posix-threads variant (std::thread, std::mutex work with it);
# Debian's unsuffixed names are alternatives that may point at either one.
find_program(MINGW_C_COMPILER
    NAMES ${MINGW_TOOLCHAIN_PREFIX}-gcc-posix ${MINGW_TOOLCHAIN_PREFIX}-gcc
    REQUIRED)
find_program(MINGW_CXX_COMPILER
    NAMES ${MINGW_TOOLCHAIN_PREFIX}-g++-posix ${MINGW_TOOLCHAIN_PREFIX}-g++
    REQUIRED)
find_program(MINGW_RC_COMPILER NAMES ${MINGW_TOOLCHAIN_PREFIX}-windres)

set(CMAKE_C_COMPILER   "${MINGW_C_COMPILER}")
set(CMAKE_CXX_COMPILER "${MINGW_CXX_COMPILER}")
if(MINGW_RC_COMPILER)
  set(CMAKE_RC_COMPILER "${MINGW_RC_COMPILER}")
endif()

# Look for target headers/libraries only in the MinGW sysroot; host programs
# (code generators, wine) come from the host.
set(CMAKE_FIND_ROOT_PATH "/usr/${MINGW_TOOLCHAIN_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Fully static executables: no libstdc++-6.dll / libgcc_s_seh-1.dll /
# libwinpthread-1.dll to ship or to put on Wine's PATH.  The result imports
# only KERNEL32.dll and msvcrt.dll.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Wine as the emulator, so ctest and gtest_discover_tests can run .exe files.
if(NOT DEFINED MINGW_WINE)
  find_program(_mingw_wine_loader
      NAMES wine64 wine
      PATHS /usr/lib/wine /usr/lib64/wine /opt/wine-stable/bin
      NO_CACHE)
  if(_mingw_wine_loader)
    set(MINGW_WINE "${_mingw_wine_loader}" CACHE FILEPATH
        "Wine loader used to run Windows executables")
  else()
    set(MINGW_WINE "" CACHE FILEPATH
        "Wine loader used to run Windows executables")
  endif()
  unset(_mingw_wine_loader)
endif()

if(MINGW_WINE)
  find_program(_mingw_env_program NAMES env NO_CACHE)
  if(_mingw_env_program)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        "${_mingw_env_program};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=;${MINGW_WINE}")
  else()
    set(CMAKE_CROSSCOMPILING_EMULATOR "${MINGW_WINE}")
  endif()
  unset(_mingw_env_program)
endif()
