# Cross-compiles for 64-bit Windows with Debian's MinGW-w64, posix threads variant
# (std::thread and std::mutex need it; the win32 variant has neither).
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# Libraries come from the prefix that scripts/windows/build-deps.sh fills. Its folder is
# found the same way the script names it; VANDREL_WINDOWS_PREFIX (a cache variable or the
# environment) points somewhere else.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VANDREL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VANDREL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VANDREL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VANDREL_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${VANDREL_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${VANDREL_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")
get_filename_component(_vandrel_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# The toolchain file is read again for every try_compile: keep what the first read settled.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANDREL_WINDOWS_PREFIX)

if(NOT VANDREL_WINDOWS_PREFIX)
  if(DEFINED ENV{VANDREL_WINDOWS_PREFIX})
    set(VANDREL_WINDOWS_PREFIX "$ENV{VANDREL_WINDOWS_PREFIX}")
  else()
    # Same rule as build-deps.sh: the folder is named after the hash of the pinned versions
    # file's lines other than comments.
    if(DEFINED ENV{VANDREL_WINDOWS_CACHE})
      set(_vandrel_cache "$ENV{VANDREL_WINDOWS_CACHE}")
    else()
      set(_vandrel_cache "$ENV{HOME}/.cache/vandrel-windows")
    endif()
    file(STRINGS "${_vandrel_root}/scripts/windows/deps.txt" _vandrel_lines REGEX "^[^#]")
    list(JOIN _vandrel_lines "\n" _vandrel_text)
    string(SHA256 _vandrel_hash "${_vandrel_text}\n")
    string(SUBSTRING "${_vandrel_hash}" 0 12 _vandrel_hash)
    set(VANDREL_WINDOWS_PREFIX "${_vandrel_cache}/mingw64-${_vandrel_hash}")
  endif()
  set(VANDREL_WINDOWS_PREFIX "${VANDREL_WINDOWS_PREFIX}" CACHE PATH "Windows dependencies (build-deps.sh output)")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${VANDREL_MINGW_TRIPLE} "${VANDREL_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in: an .exe then runs under Wine (or on a bare
# Windows) with no MinGW DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# ctest and gtest_discover_tests start .exe files through Wine.
if(EXISTS "${_vandrel_root}/scripts/windows/wine-run.sh")
  set(CMAKE_CROSSCOMPILING_EMULATOR "${_vandrel_root}/scripts/windows/wine-run.sh")
endif()
