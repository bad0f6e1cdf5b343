#!/bin/sh
# install_check.sh BUILD_DIR CC CFLAGS
# Installs the build into a scratch prefix, checks the files a client needs,
# and builds and runs the example client against the installed tree with
# pkg-config, as a client of the package would.
set -eu
build=$1 cc=$2 cflags=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
lib=$prefix/lib
[ -d "$lib" ] || lib=$(dirname "$(find "$prefix" -name libkaldo.so | head -n 1)")
for f in "$lib/libtev.so" "$lib/libkaldo.so" "$lib/pkgconfig/kaldo.pc" \
         "$lib/cmake/kaldo/kaldoConfig.cmake" "$prefix/include/kaldo/tev.h" \
         "$prefix/include/kaldo/contain.h" "$prefix/include/kaldo/iterator.h"; do
  [ -e "$f" ] || { echo "missing after install: $f"; exit 1; }
done
src=$(dirname "$0")/../examples/walk.c
export PKG_CONFIG_PATH="$lib/pkgconfig"
# shellcheck disable=SC2046,SC2086
"$cc" $cflags -o "$prefix/walk" "$src" $(pkg-config --cflags --libs kaldo)
LD_LIBRARY_PATH="$lib" "$prefix/walk" >/dev/null
echo "installed tree builds and runs a client"
