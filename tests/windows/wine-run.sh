#!/bin/sh
# wine-run.sh LOADER PREFIX ARCH PROGRAM [ARGS...]
# wine-run.sh LOADER PREFIX ARCH --boot
# Runs a Windows program under Wine with a prefix of its own (made on first
# use; --boot makes it and waits until it is ready), no display and no Wine
# messages, and exits with the program's status.
set -eu
loader=$1 prefix=$2 arch=$3
shift 3
export WINEPREFIX="$prefix" WINEARCH="$arch" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko installer
unset DISPLAY WAYLAND_DISPLAY
[ -n "${HOME:-}" ] || export HOME="$prefix/.."
server=$(dirname "$loader")/wineserver
[ -x "$server" ] || server=/usr/lib/wine/wineserver
if [ "$1" = --boot ]; then
  if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$(dirname "$prefix")"
    "$loader" wineboot -i
    "$server" -w      # the registry is written when the server ends
  fi
  [ -f "$prefix/system.reg" ] || { echo "wine: no prefix made in $prefix"; exit 1; }
  echo "wine prefix ready: $prefix ($arch)"
  exit 0
fi
echo "wine ($arch, $(basename "$loader")): $(basename "$1")"
exec "$loader" "$@"
