# Windows x64 with MinGW-w64 (posix thread model); the programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZELOPEN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZELOPEN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELOPEN_MINGW_PREFIX}-g++-posix)
set(CMAKE_ASM_COMPILER ${ZELOPEN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_Fortran_COMPILER ${ZELOPEN_MINGW_PREFIX}-gfortran-posix)
set(CMAKE_RC_COMPILER ${ZELOPEN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZELOPEN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The prefixes named on the command line (-DCMAKE_PREFIX_PATH=<an unpacked zelopen>) hold
# Windows packages: they are roots of their own, not folders below the MinGW-w64 root.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
