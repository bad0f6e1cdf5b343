#!/bin/sh
# gdb_check.sh BUILD_DIR PROGRAM
# Installs the build into a scratch prefix and runs PROGRAM (inspected.cpp)
# against the installed libraries under gdb -nx in batch mode: stopped in
# paused(), gdb auto-loads the installed script, shows every container,
# the Iterator, the C words and the class list, and writes a core file with
# gcore; a second gdb shows the same from the core alone. Exits 77
# (skipped) when gdb or its Python is missing.
set -eu
build=$1 program=$2
command -v gdb >/dev/null 2>&1 || { echo "gdb_check: no gdb: skipped"; exit 77; }
gdb -nx -batch -ex 'python print("python-ok")' 2>/dev/null | grep -q python-ok ||
  { echo "gdb_check: gdb has no Python: skipped"; exit 77; }

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
prefix=$(cd "$prefix" && pwd -P)
lib=$(dirname "$(find "$prefix" -name 'libkaldo.so.*.*' ! -name '*.py' | head -n 1)")
script=$(find "$prefix/share/gdb/auto-load$lib" -name 'libkaldo.so.*-gdb.py' 2>/dev/null | head -n 1)
[ -n "$script" ] || { echo "gdb_check: no auto-load script installed for $lib"; exit 1; }

# The objects shown, each after a marker line "== NAME".
show_commands() {
  for v in walkedSet walkedDict setIter dictIter array list sorted set dict chars ints ident \
           ichars iints strings iter box listWord node entry key released foreign first; do
    printf -- "-ex\necho == %s\\\\n\n-ex\nkaldo print %s\n" "$v" "$v"
  done
  printf -- "-ex\necho == classes\\\\n\n-ex\nkaldo classes\n"
  printf -- "-ex\necho == pretty\\\\n\n-ex\nprint chars\n-ex\nprint first\n-ex\nprint iter\n"
}

# run_gdb OUT ARGS...: gdb -nx in batch mode, the installed tree trusted.
run_gdb() {
  out=$1
  shift
  LD_LIBRARY_PATH=$lib gdb -nx -batch \
    -iex "add-auto-load-scripts-directory $prefix/share/gdb/auto-load" \
    -iex "add-auto-load-safe-path $prefix" \
    -iex "set pagination off" "$@" >"$out" 2>&1 || true
}

# Bends the ring's chain into a cycle: its second node's next is its first.
bend="import kaldo_gdb.runtime as r; rt = r.Runtime(); ring = rt.examine(int(gdb.parse_and_eval('ring.w_')));\
 n1 = rt.examine(ring.field('List', 'headLink')).field('contLink', 'next');\
 n2 = rt.examine(n1).field('contLink', 'next');\
 at = rt.examine(n2).data('contLink') + rt.data_layout('contLink')['next'];\
 gdb.selected_inferior().write_memory(at, n1.to_bytes(rt.word, 'little'))"
# The checked build only: the tag of the sorted list's first node names no container.
retag="import kaldo_gdb.runtime as r; rt = r.Runtime(); v = rt.examine(int(gdb.parse_and_eval('sorted.w_')));\
 n1 = rt.examine(rt.examine(v.field('List', 'headLink')).field('contLink', 'next'));\
 rt.checked and gdb.selected_inferior().write_memory(n1.word + n1.cls.instance_size, bytes(rt.word))"
IFS='
'
# shellcheck disable=SC2046
run_gdb "$prefix/live.out" -ex "break paused" -ex run -ex "frame function main" $(show_commands) \
  -ex "echo == limited\\n" -ex "set print elements 2" -ex "kaldo print list" -ex "set print elements 200" \
  -ex "echo == fallback\\n" \
  -ex "python import kaldo_gdb.runtime as r; print(r.fallback_mismatches() or 'agree')" \
  -ex "gcore $prefix/core" \
  -ex "echo == cycle\\n" \
  -ex "python $bend" \
  -ex "kaldo print ring" \
  -ex "echo == retagged\\n" -ex "python $retag" -ex "kaldo print sorted" \
  -ex kill "$program"
# shellcheck disable=SC2046
run_gdb "$prefix/core.out" -ex "frame function main" $(show_commands) "$program" "$prefix/core"
unset IFS

fail=0
# section OUT NAME: the lines after "== NAME" up to the next marker.
section() { awk -v n="== $2" '$0 == n {on = 1; next} /^== / {on = 0} on' "$1"; }
# expect OUT NAME REGEX...: each REGEX matches a line of the section.
expect() {
  out=$1 name=$2
  shift 2
  for re in "$@"; do
    section "$out" "$name" | grep -Eq -- "$re" ||
      { echo "FAIL ($(basename "$out") $name): no line matches: $re"; fail=1; }
  done
}

A='0x[0-9a-f]+'
P="Point $A"
for out in "$prefix/live.out" "$prefix/core.out"; do
  grep -q "Traceback\|Python Exception\|Error occurred in Python" "$out" &&
    { echo "FAIL ($(basename "$out")): a Python error"; fail=1; }
  expect "$out" array "^Array $A: 4 slots, count 2$" "^  \[0\] $P$" "^  \[1\] <empty>$" \
    "^  \[2\] $P$" "^  \[3\] <empty>$"
  expect "$out" list "^List $A: count 4$" "^  \[2\] $P$" "^  \[3\] dictKeyChar $A \"member key\"$"
  expect "$out" sorted "^SortedList $A: count 3$" "^  \[0\] $P$"
  expect "$out" set "^Set $A: count 2$" "^  \[1\] $P$"
  expect "$out" dict "^Dictionary $A: count 2, 101 buckets$" "^  \[\"alpha\"\] $P$" "^  \[42\] $P$"
  expect "$out" chars "^CharDictionary $A: count 2, 101 buckets$" "^  \[\"apple\"\] $P$" "^  \[\"pear\"\] $P$"
  expect "$out" ints "^IntDictionary $A: count 2" "^  \[7\] $P$" "^  \[-3\] $P$"
  expect "$out" ident "^IdentityDict $A: count 1" "^  \[1\] $P$"
  expect "$out" ichars "^ICharDictionary $A: count 1" "^  \[\"fig\"\] $P$"
  expect "$out" iints "^IIntDictionary $A: count 1" "^  \[99\] $P$"
  expect "$out" strings "^Dictionary $A: count 2, 1 buckets$" "^  \[\"short\"\] $P$" \
    "^  \[\"a key longer than sixteen bytes\"\] $P$"
  expect "$out" iter "^Iterator $A over List $A, at member 1 \(token $A\): $P$"
  # Stopped in a walk: what it took out is gone, an Iterator on it says so.
  expect "$out" walkedSet "^Set $A: count 2$" "^  \[1\] $P$"
  expect "$out" walkedDict "^IntDictionary $A: count 2, 101 buckets$" "^  \[207\] $P$" "^  \[5\] $P$"
  expect "$out" setIter "^Iterator $A over Set $A, at token $A: <a dead contLink: taken out under a walk still running>$"
  expect "$out" dictIter "^Iterator $A over IntDictionary $A, at token $A: <a dead dictObject: taken out under a walk still running>$"
  expect "$out" box "^Box $A: a container whose walk is its own class's code"
  expect "$out" listWord "^List $A: count 4$"
  expect "$out" node "^contLink $A: member $P$"
  expect "$out" entry "^dictObject $A: key -3, member $P$"
  expect "$out" key "^dictKeyChar $A \"member key\"$"
  expect "$out" released "^<(released Point|not an object:) $A>$"
  expect "$out" foreign "^<not an object: $A>$"
  # T as gdb prints it; clang's debug information names T's static members too
  T='\{(static kaldoClassName = [^,]*, )?x = 1, y = 10\}'
  expect "$out" first "^$P = $T$"
  expect "$out" classes "^TEVObject +- +0 +[0-9]+ +3$" "^TEVClass +TEVObject " \
    "^List +Sequence +[0-9]+ +[0-9]+ +25$" "^IIntDictionary +IdentityDict " "^Point +contObject +[0-9]+ " \
    "^Box +kupContainer "
  expect "$out" pretty "^\\\$1 = CharDictionary $A: count 2, 101 buckets$" "^  \[\"pear\"\] $P$" \
    "^\\\$2 = $T$" "^\\\$3 = Iterator $A over List $A, at member 1"
done
expect "$prefix/live.out" limited "^List $A: count 4$" "^  \[1\] $P$" "^  \.\.\.$"
section "$prefix/live.out" limited | grep -q '\[2\]' && { echo "FAIL: print elements 2 shows a third member"; fail=1; }
# The offsets used without debug information are the debug information's.
expect "$prefix/live.out" fallback "^agree$"
expect "$prefix/live.out" cycle "^List $A: count at least 2$" "^  <cycle at node $A: cut off>$"
if [ -n "${KALDO_CHECKED:-}" ]; then
  expect "$prefix/live.out" released "^<released Point $A>$"
  expect "$prefix/live.out" retagged "^SortedList $A: count at least 0$" "^  <contLink $A belongs to 0x0: cut off>$"
fi
if [ "$fail" != 0 ]; then
  echo "--- live session"; cat "$prefix/live.out"; echo "--- core session"; cat "$prefix/core.out"
  exit 1
fi
echo "gdb shows every container, the Iterator and the classes, live and from a core file"
