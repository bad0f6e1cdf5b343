#!/bin/sh
# check_headers.sh INCLUDE_DIR CC CXX
# The public C headers, as a client includes them (<kaldo/NAME.h>), compile
# without a warning in strict C99, C11 and C++17, and without GNU
# extensions: with the GNU macros taken away (C11's atomics, else the call
# into libtev) and, where clang is here, as Microsoft's compiler would see
# them (clang's MSVC targets, syntax only; the Windows SDK is not here, so
# nothing is linked), where the DLLs' data must be declared dllimport.
set -eu
inc=$1 cc=$2 cxx=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

{
  for h in "$inc"/kaldo/*.h; do echo "#include <kaldo/$(basename "$h")>"; done
  echo 'tevWord use(void) { return tevLoadClassObject(ListClassData) + (tevWord)tevMemAlloc; }'
} >"$dir/all.c"
cp "$dir/all.c" "$dir/all.cpp"

strict="-Wall -Wextra -Werror -pedantic -fsyntax-only -I$inc"
for std in c99 c11; do
  "$cc" -std=$std $strict "$dir/all.c" || fail "the headers in $std"
done
"$cxx" -std=c++17 $strict "$dir/all.cpp" || fail "the headers in C++17"

# Without the GNU built-ins: C11's atomics inline, C99 calls libtev.
"$cc" -std=c11 -U__GNUC__ -U__clang__ -fsyntax-only -I"$inc" "$dir/all.c" || fail "C11 without GNU extensions"
"$cc" -std=c11 -U__GNUC__ -U__clang__ -E -I"$inc" "$dir/all.c" | grep -q '_Atomic tevWord' ||
  fail "C11 without GNU extensions does not use its atomics"
"$cc" -std=c99 -U__GNUC__ -U__clang__ -fsyntax-only -I"$inc" "$dir/all.c" || fail "C99 without GNU extensions"
"$cc" -std=c99 -U__GNUC__ -U__clang__ -E -I"$inc" "$dir/all.c" | grep -q 'tevAcquireClassObject(ListClassData)' ||
  fail "C99 without GNU extensions does not call tevAcquireClassObject"

clang=$(command -v clang || command -v clang-14 || true)
if [ -z "$clang" ]; then
  echo "headers: strict C99, C11, C++17 and without GNU extensions; Microsoft's targets SKIPPED (no clang)"
  exit 0
fi
for target in x86_64-pc-windows-msvc i686-pc-windows-msvc aarch64-pc-windows-msvc; do
  ms="--target=$target -fms-compatibility -fms-extensions -U__clang__ -fsyntax-only -I$inc"
  "$clang" -std=c11 $ms "$dir/all.c" || fail "C for $target"
  "$clang" -x c++ -std=c++17 $ms "$dir/all.cpp" || fail "C++ for $target"
  "$clang" --target=$target -fms-compatibility -U__clang__ -E -I"$inc" "$dir/all.c" |
    grep -q '__declspec(dllimport) tevWord ListClassData' || fail "no dllimport for $target"
done
echo "headers: strict C99, C11, C++17, without GNU extensions, and for Microsoft's x86-64, i386 and ARM64 targets"
