#!/bin/sh
# check_exports.sh LIBKALDO LIBTEV MAP MODE [TEVALLOC]
# libkaldo defines exactly the names listed in MAP. Both libraries need the
# C library and the C++ run time with its unwinder (libstdc++.so.6,
# libgcc_s.so.1: their unwind tables' personality routine and resume call
# come from there, whatever run time the program links), libkaldo also
# libtev.so.1, libtev also TEVALLOC, the library of its default allocator
# when that is not the C library's (libmimalloc.so.2), and nothing else.
# MODE sanitized skips the NEEDED check: the sanitizer runtimes are linked
# in then.
set -u
kaldo=$1 tev=$2 map=$3 mode=$4 tevalloc=${5:-}
fail=0
expected=$(sed -n 's/^ *\([A-Za-z_][A-Za-z0-9_]*\);$/\1/p' "$map" | sort)
actual=$(nm -D --defined-only "$kaldo" | awk '{print $3}' | sort)
if [ "$expected" != "$actual" ]; then
  echo "exports of libkaldo differ from the export list:"
  printf '%s\n' "$expected" > /tmp/kaldo-exp.$$
  printf '%s\n' "$actual" | diff /tmp/kaldo-exp.$$ - ; rm -f /tmp/kaldo-exp.$$
  fail=1
fi
n=$(printf '%s\n' "$expected" | grep -c .)
if [ "$mode" != sanitized ]; then
  for lib in "$kaldo" "$tev"; do
    deps=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    for dep in $deps; do
      case "$lib:$dep" in
        *:libc.so.6|*:libstdc++.so.6|*:libgcc_s.so.1|"$kaldo":libtev.so.1) ;;
        "$tev":"$tevalloc") ;;
        *) echo "$lib needs $dep"; fail=1 ;;
      esac
    done
    for dep in libstdc++.so.6 libgcc_s.so.1; do
      printf '%s\n' "$deps" | grep -qx "$dep" || { echo "$lib does not link $dep"; fail=1; }
    done
  done
  soname=$(readelf -d "$kaldo" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = libkaldo.so.2 ] || { echo "SONAME of libkaldo: $soname"; fail=1; }
  soname=$(readelf -d "$tev" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = libtev.so.1 ] || { echo "SONAME of libtev: $soname"; fail=1; }
fi
if [ -n "$tevalloc" ] && [ "$mode" != sanitized ] &&
   ! readelf -d "$tev" | grep -q "(NEEDED).*\[$tevalloc\]"; then
  echo "libtev does not use $tevalloc"; fail=1
fi
if [ $fail = 0 ]; then
  echo "libkaldo exports its $n names and needs nothing else"
fi
exit $fail
