# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/linux-armhf.cmake: 32-bit ARM, hard float Linux, cross-built
# with Debian's arm-linux-gnueabihf compilers; the tests run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(KALDO_CROSS_TRIPLE arm-linux-gnueabihf)
set(KALDO_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
