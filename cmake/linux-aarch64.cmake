# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/linux-aarch64.cmake: 64-bit ARM Linux, cross-built
# with Debian's aarch64-linux-gnu compilers; the tests run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KALDO_CROSS_TRIPLE aarch64-linux-gnu)
set(KALDO_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
