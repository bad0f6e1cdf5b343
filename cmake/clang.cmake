# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/clang.cmake: the host build with clang
# (Debian's clang-14 names its compilers clang-14 and clang++-14; the
# unversioned names come with the clang package).
find_program(CMAKE_C_COMPILER NAMES clang clang-14)
find_program(CMAKE_CXX_COMPILER NAMES clang++ clang++-14)
