#!/bin/sh
# wordstat against figures that awk computes on its own from the same text:
# a fixed text with mixed case, digits, punctuation, CR LF, bytes above 127
# and no final newline; standard input; an empty input; a file that cannot
# be opened; a word of a million letters.
# Usage: wordstat_check.sh WORDSTAT
# KALDO_EMULATOR, when set, is the command that runs a target program
# (qemu-user for a cross build).
set -eu
ws=$1
emu=${KALDO_EMULATOR:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The fixed text: sixty lines, words repeating at different rates so the
# ranking has ties that the alphabet must break.
awk 'BEGIN {
  split("Alpha beta GAMMA delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma tau upsilon phi chi psi omega", g, " ")
  for (i = 1; i <= 60; i++) {
    line = ""
    for (j = 1; j <= i % 7 + 2; j++) line = line g[(i * j) % 24 + 1] (j % 3 ? " " : ", ")
    printf "%s%d-x%s%s", line, i % 5, (i % 4 ? "." : "\t!"), (i % 9 ? "\n" : "\r\n")
  }
}' >"$dir/text"
printf 'caf\303\251 na\303\257ve r\303\251sum\303\251 CAF CAFE 2024 2024ab' >>"$dir/text"   # no final newline

# The same figures by awk and sort: one folded word a line.
words() { LC_ALL=C awk '{ s = tolower($0); gsub(/[^a-z0-9]+/, "\n", s); printf "%s\n", s }' "$1" | grep -v '^$' || true; }
expect() {  # file, length or ""
  printf 'lines: %d\n' "$(awk 'END { print NR }' "$1")"
  printf 'words: %d\n' "$(words "$1" | wc -l)"
  printf 'distinct words: %d\n' "$(words "$1" | LC_ALL=C sort -u | wc -l)"
  echo 'most frequent:'
  words "$1" | LC_ALL=C sort | uniq -c | LC_ALL=C sort -k1,1nr -k2,2 | head -20 |
    awk '{ printf "%7d  %s\n", $1, $2 }'
  if [ -n "$2" ]; then
    words "$1" | LC_ALL=C sort -u | awk -v n="$2" 'length($0) == n { print "  " $0 }' >"$dir/oflen"
    printf 'words of %d letters: %d\n' "$2" "$(wc -l <"$dir/oflen")"
    cat "$dir/oflen"
  fi
}

expect "$dir/text" "" >"$dir/want"
$emu "$ws" "$dir/text" >"$dir/got"
diff "$dir/want" "$dir/got" || fail "counts of the fixed text"

expect "$dir/text" 4 >"$dir/want4"
$emu "$ws" --length 4 - <"$dir/text" >"$dir/got4"
diff "$dir/want4" "$dir/got4" || fail "--length 4 from standard input"

: >"$dir/empty"
printf 'lines: 0\nwords: 0\ndistinct words: 0\nmost frequent:\n' >"$dir/want0"
$emu "$ws" "$dir/empty" >"$dir/got0"
diff "$dir/want0" "$dir/got0" || fail "empty input"

status=0
$emu "$ws" "$dir/missing" >"$dir/out" 2>"$dir/err" || status=$?
[ "$status" = 2 ] || fail "unopenable file: exit $status, not 2"
[ "$(wc -l <"$dir/err")" = 1 ] && grep -q "$dir/missing" "$dir/err" || fail "unopenable file: stderr is not one line naming it"
[ ! -s "$dir/out" ] || fail "unopenable file: output on stdout"

# A word of a million letters between two short ones.
{ printf 'x '; head -c 1000000 /dev/zero | tr '\0' 'Q'; printf ' x\n'; } >"$dir/long"
$emu "$ws" "$dir/long" >"$dir/gotl"
grep -qx 'words: 3' "$dir/gotl" && grep -qx 'distinct words: 2' "$dir/gotl" &&
  grep -qx '      1  qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq... (1000000 letters)' "$dir/gotl" ||
  fail "a word of a million letters"

# The built-in sample, and no progress line when stderr is not a terminal.
$emu "$ws" >"$dir/sample" 2>"$dir/sample.err"
grep -q '^distinct words: [1-9]' "$dir/sample" || fail "the built-in sample"
[ ! -s "$dir/sample.err" ] || fail "stderr written for the sample"
echo "wordstat: all checks passed"
