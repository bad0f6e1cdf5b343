#!/bin/sh
# Runs a program and checks what it wrote (stdout and stderr together),
# whatever its exit status (a sanitizer's report ends it with its own):
#   expect_report.sh [has|lacks EXTENDED-REGEX]... -- program [argument...]
# Each has needs a line matching, each lacks none; the output is shown when
# a check fails.
set -u
checks=""
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
  checks="$checks$1 $2
"
  shift 2
done
shift
out=$("$@" 2>&1)
status=0
while IFS= read -r line; do
  [ -n "$line" ] || continue
  kind=${line%% *} pattern=${line#* }
  if printf '%s\n' "$out" | grep -Eq -- "$pattern"; then found=yes; else found=no; fi
  case "$kind:$found" in
    has:no) echo "expected a line matching: $pattern"; status=1 ;;
    lacks:yes) echo "expected no line matching: $pattern"; status=1 ;;
  esac
done <<END
$checks
END
[ "$status" = 0 ] || printf -- '---- output of %s\n%s\n' "$*" "$out"
exit "$status"
