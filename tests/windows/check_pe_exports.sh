#!/bin/sh
# check_pe_exports.sh OBJDUMP KALDO_DLL TEV_DLL CLASSES_TAB SRC_DIR
# Reads the export directories of kaldo.dll and tev.dll. kaldo.dll exports
# exactly the three names of each built class of CLASSES_TAB (a class is
# built once SRC_DIR/<file>.cpp exists), each at its ordinal, and no other
# entry, named or not; tev.dll exports only the runtime's TEV/tev names. The
# DLLs import nothing but KERNEL32.dll, the C runtime, (kaldo) tev.dll and,
# on i686 (pei-i386), the shared libgcc that both must unwind through
# (libgcc_s_dw2-1.dll) and the winpthreads of the posix thread model
# (libwinpthread-1.dll).
set -u
objdump=$1 kaldo=$2 tev=$3 tab=$4 src=$5
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# "ordinal name" of every named export; the count and base of the address table.
exports() {
  "$objdump" -p "$1" | awk '
    /^Export Address Table -- Ordinal Base/ { base = $NF }
    /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
    names && /^\t\[ *[0-9]+\] / { sub(/^\t\[ */, ""); split($0, f, /\] /); print f[1] + base, f[2]; next }
    names { names = 0 }'
}
entries() {
  hex=$("$objdump" -p "$1" | awk '/^\tExport Address Table/ { print $NF; exit }')
  echo $((0x${hex:-0}))
}
imports() { "$objdump" -p "$1" | sed -n 's/^\tDLL Name: //p' | sort; }

awk -v src="$src" '/^[A-Za-z]/ {
    if (system("test -e " src "/" $3 ".cpp") != 0) next
    print $6, $1 "NewClass"; print $7, $1 "ClassData"; print $8, $1 "CClassData" }' "$tab" |
  sort -n >"$tmp/expected"
exports "$kaldo" | sort -n >"$tmp/kaldo"
n=$(wc -l <"$tmp/expected")
if ! cmp -s "$tmp/expected" "$tmp/kaldo"; then
  echo "kaldo.dll: exports (ordinal name) differ from $tab:"
  diff "$tmp/expected" "$tmp/kaldo"
  fail=1
fi
e=$(entries "$kaldo")
[ "$e" = "$n" ] || { echo "kaldo.dll: $e entries in the export address table, $n expected"; fail=1; }

exports "$tev" >"$tmp/tev"
if grep -v ' TEV' "$tmp/tev" | grep -v ' tev' >"$tmp/stray"; then
  echo "tev.dll exports names outside the runtime's:"; cat "$tmp/stray"; fail=1
fi
for name in TEVObjectNewClass TEVObjectClassData TEVClassClassData tevBuildClass \
            tevResolveParent tevMemAlloc tevMemRealloc tevMemFree; do
  grep -q " $name\$" "$tmp/tev" || { echo "tev.dll does not export $name"; fail=1; }
done
t=$(wc -l <"$tmp/tev")
[ "$(entries "$tev")" = "$t" ] || { echo "tev.dll: unnamed entries in its export table"; fail=1; }

format=$("$objdump" -f "$kaldo" | sed -n 's/.*file format //p')
runtime="" required=""
[ "$format" = pei-i386 ] && runtime="libgcc_s_dw2-1.dll libwinpthread-1.dll" required=libgcc_s_dw2-1.dll
for dll in "$kaldo" "$tev"; do
  deps=$(imports "$dll")
  for dep in $deps; do
    case "$(basename "$dll"):$dep" in
      *:KERNEL32.dll|*:msvcrt.dll|kaldo.dll:tev.dll) ;;
      *) case " $runtime " in
           *" $dep "*) ;;
           *) echo "$(basename "$dll") imports $dep"; fail=1 ;;
         esac ;;
    esac
  done
  for dep in $required; do
    printf '%s\n' "$deps" | grep -qx "$dep" || { echo "$(basename "$dll") does not import $dep"; fail=1; }
  done
done
if [ $fail = 0 ]; then
  echo "kaldo.dll ($format) exports its $n names at their ordinals and nothing else; tev.dll its $t runtime names"
  sed 's/^/@/' "$tmp/kaldo" | paste -d' ' - - - - - - | sed 's/^/  /'
fi
exit $fail
