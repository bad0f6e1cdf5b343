#!/bin/sh
# install_check.sh BUILD_DIR CC CFLAGS CXX CXXFLAGS [TOOLCHAIN_FILE]
# Installs the build into a scratch prefix, checks the files a client needs,
# and builds and runs clients against the installed tree as a client of the
# package would: the C example with pkg-config, and a C++ client both with
# pkg-config and as a CMake project with find_package(kaldo), and the
# installed examples with the CMakeLists.txt installed beside them.
# KALDO_EMULATOR, when set, is the command that runs a target program
# (qemu-user for a cross build); the CMake client is then configured with
# the build's toolchain file, and told where the package is (a cross
# toolchain confines find_package to its sysroot).
set -eu
build=$1 cc=$2 cflags=$3 cxx=$4 cxxflags=$5 toolchain=${6:-}
emu=${KALDO_EMULATOR:-}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
lib=$prefix/lib
# lib/<multiarch triplet> on Debian, lib64 elsewhere: where libkaldo.so is.
[ -e "$lib/libkaldo.so" ] || lib=$(dirname "$(find "$prefix" -name libkaldo.so | head -n 1)")
for f in "$lib/libtev.so" "$lib/libkaldo.so" "$lib/pkgconfig/kaldo.pc" \
         "$lib/cmake/kaldo/kaldoConfig.cmake" "$prefix/include/kaldo/tev.h" \
         "$prefix/include/kaldo/contain.h" "$prefix/include/kaldo/iterator.h" \
         "$prefix/share/kaldo/gdb/kaldo_gdb/__init__.py" \
         "$prefix/share/gdb/auto-load$(cd "$lib" && pwd -P)/libkaldo.so.2.1.0-gdb.py"; do
  [ -e "$f" ] || { echo "missing after install: $f"; exit 1; }
done
# find_package(KALDO) reads the same package; the HTML reference where
# Doxygen made it.
[ -e "$lib/cmake/kaldo/KALDOConfig.cmake" ] || { echo "missing after install: KALDOConfig.cmake"; exit 1; }
if command -v doxygen >/dev/null; then
  [ -e "$prefix/share/doc/kaldo/html/index.html" ] || { echo "missing after install: share/doc/kaldo/html"; exit 1; }
fi
src=$(dirname "$0")/../examples/walk.c
export PKG_CONFIG_PATH="$lib/pkgconfig"
# shellcheck disable=SC2046,SC2086
"$cc" $cflags -o "$prefix/walk" "$src" $(pkg-config --cflags --libs kaldo)
LD_LIBRARY_PATH="$lib" $emu "$prefix/walk" >/dev/null

client=$(cd "$(dirname "$0")/out_of_tree" && pwd)
# shellcheck disable=SC2046,SC2086
"$cxx" $cxxflags -std=c++17 -o "$prefix/client-pc" "$client/client.cpp" $(pkg-config --cflags --libs kaldo)
LD_LIBRARY_PATH="$lib" $emu "$prefix/client-pc" >/dev/null
cmake -S "$client" -B "$prefix/client-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" \
  ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain" -Dkaldo_DIR="$lib/cmake/kaldo"} >/dev/null
cmake --build "$prefix/client-build" >/dev/null
LD_LIBRARY_PATH="$lib" $emu "$prefix/client-build/client" >/dev/null
# The installed examples, a project of their own against the installed package.
examples=$prefix/share/doc/kaldo/examples
[ -e "$examples/CMakeLists.txt" ] || { echo "missing after install: share/doc/kaldo/examples/CMakeLists.txt"; exit 1; }
cmake -S "$examples" -B "$prefix/examples-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" \
  ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain" -Dkaldo_DIR="$lib/cmake/kaldo"} >/dev/null
cmake --build "$prefix/examples-build" >/dev/null
LD_LIBRARY_PATH="$lib" $emu "$prefix/examples-build/kaldo_walk" >/dev/null
LD_LIBRARY_PATH="$lib" $emu "$prefix/examples-build/wordstat" | grep -q '^distinct words: ' ||
  { echo "the installed wordstat example did not count"; exit 1; }
echo "installed tree builds and runs clients (C with pkg-config; C++ with pkg-config and find_package; the examples)"
