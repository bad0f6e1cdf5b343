# Shared part of the MinGW-w64 toolchain files: Debian's cross compilers for
# KALDO_MINGW_TRIPLE. The posix thread model is preferred where Debian ships
# both: its libstdc++ has all of C++20's atomics and threads (GCC 12's win32
# model lacks atomic waits and std::thread). The DLLs link libstdc++, libgcc
# and winpthread statically (cmake/KaldoWindows.cmake), so they still need
# only the C runtime.
set(CMAKE_SYSTEM_NAME Windows)
find_program(CMAKE_C_COMPILER NAMES ${KALDO_MINGW_TRIPLE}-gcc-posix ${KALDO_MINGW_TRIPLE}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${KALDO_MINGW_TRIPLE}-g++-posix ${KALDO_MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${KALDO_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${KALDO_MINGW_TRIPLE}-objdump CACHE FILEPATH "objdump for PE files")
set(CMAKE_FIND_ROOT_PATH /usr/${KALDO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
