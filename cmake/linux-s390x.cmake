# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/linux-s390x.cmake: 64-bit big-endian IBM Z Linux, cross-built
# with Debian's s390x-linux-gnu compilers; the tests run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(KALDO_CROSS_TRIPLE s390x-linux-gnu)
set(KALDO_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
