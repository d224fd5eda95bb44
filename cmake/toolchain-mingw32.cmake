# Cross build of the PE32 DLL with mingw-w64 (posix thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

if(NOT DEFINED XDEPS_PREFIX)
  if(DEFINED ENV{XDEPS_PREFIX})
    set(XDEPS_PREFIX "$ENV{XDEPS_PREFIX}")
  else()
    set(XDEPS_PREFIX "/opt/xdeps/i686-w64-mingw32")
  endif()
endif()
set(XDEPS_PREFIX "${XDEPS_PREFIX}" CACHE PATH "Prefix of the cross-built static libraries")

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} ${XDEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs of the build run under Wine with the environment of
# scripts/wine-env (see cmake/wine-run).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
