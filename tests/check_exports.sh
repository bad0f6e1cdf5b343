#!/bin/sh
# check_exports.sh LIBKALDO LIBTEV MAP MODE [TEVALLOC]
# libkaldo defines exactly the names listed in MAP; libkaldo needs only
# libtev.so.1 and the C library, libtev only the C library and TEVALLOC, the
# library of its default allocator when that is not the C library's
# (libmimalloc.so.2). MODE sanitized skips the NEEDED check: the sanitizer
# runtimes are linked in then. MODE cxxrt allows the C++ run time and the
# unwinder too (libstdc++.so.6, libgcc_s.so.1): 32-bit ARM unwinds by its
# own tables, whose routines the libraries link from there.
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
    for dep in $(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      case "$lib:$dep" in
        *:libc.so.6|"$kaldo":libtev.so.1) ;;
        "$tev":"$tevalloc") ;;
        *:libstdc++.so.6|*:libgcc_s.so.1) [ "$mode" = cxxrt ] || { echo "$lib needs $dep"; fail=1; } ;;
        *) echo "$lib needs $dep"; fail=1 ;;
      esac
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
  echo "libkaldo exports its $n names and needs nothing else$([ "$mode" = cxxrt ] && echo ' (but the C++ run time)')"
fi
exit $fail
