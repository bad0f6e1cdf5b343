#!/bin/sh
# string_map_dlls.sh RUNS WINE-RUN... PROGRAM: the program in RUNS fresh
# processes under Wine; each must pass and exit within a minute.
set -eu
runs=$1
shift
i=0
while [ $i -lt "$runs" ]; do
  status=0
  out=$(timeout 60 "$@" 2>&1) || status=$?
  if [ $status != 0 ] || ! printf '%s\n' "$out" | tr -d '\r' | grep -qx 'string_map_dlls: passed'; then
    echo "run $i: exit $status (124: it did not end)"
    printf '%s\n' "$out"
    exit 1
  fi
  i=$((i + 1))
done
echo "string_map_dlls: $runs processes passed and ended"
