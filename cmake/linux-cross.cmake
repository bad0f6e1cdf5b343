# Shared part of the Linux cross toolchain files: Debian's cross compilers
# for KALDO_CROSS_TRIPLE, their sysroot /usr/KALDO_CROSS_TRIPLE, and
# qemu-user (KALDO_QEMU) as the emulator that ctest runs every target
# program under.
set(CMAKE_SYSTEM_NAME Linux)
find_program(CMAKE_C_COMPILER NAMES ${KALDO_CROSS_TRIPLE}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${KALDO_CROSS_TRIPLE}-g++)
set(KALDO_CROSS_SYSROOT /usr/${KALDO_CROSS_TRIPLE})
find_program(KALDO_QEMU_PROGRAM ${KALDO_QEMU})
set(CMAKE_CROSSCOMPILING_EMULATOR ${KALDO_QEMU_PROGRAM} -L ${KALDO_CROSS_SYSROOT})
# libtev's default allocator is the C library's malloc here: Debian has no
# mimalloc for the cross sysroots (README, "Linux on ARM and s390x").
set(CMAKE_FIND_ROOT_PATH ${KALDO_CROSS_SYSROOT})
set(KALDO_MIMALLOC OFF CACHE BOOL "libtev's default allocator is mimalloc (else malloc)")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
