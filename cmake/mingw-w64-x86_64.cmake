# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (GCC, posix
# threads, for std::thread and std::mutex). Programs built for the host run
# through Wine, when it is installed, so tests can be listed and run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SONDO_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${SONDO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SONDO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SONDO_MINGW_TRIPLE}-windres)

# Headers and libraries come from the mingw sysroot and the cross-built
# prefix only, never from the build machine's /usr.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${SONDO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(SONDO_WINE NAMES wine wine64)
if(SONDO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SONDO_WINE})
endif()
