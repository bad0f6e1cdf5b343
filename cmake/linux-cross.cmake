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
# The sysroot, then Debian's multiarch tree (/usr/lib/TRIPLE), where a
# foreign architecture's -dev packages such as libmimalloc-dev:arm64 go.
# The default allocator is the C library's malloc all the same: under
# qemu-user a forked child's first mimalloc allocation crashes (armhf) or
# spins (aarch64), and the death tests and kept-block tests fork; s390x's
# mimalloc does not install beside the host's C library. -DKALDO_MIMALLOC=ON
# builds over mimalloc where it is installed.
set(KALDO_MIMALLOC OFF CACHE BOOL "libtev's default allocator is mimalloc (else malloc)")
set(CMAKE_LIBRARY_ARCHITECTURE ${KALDO_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${KALDO_CROSS_SYSROOT} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
