#!/bin/sh
# check_docs.sh BUILD_DIR CLASS_LIST
# Builds the docs target (which fails on any Doxygen warning) and checks that
# every class of CLASS_LIST has its page: the one of its header.
set -eu
build=$1 list=$2
cmake --build "$build" --target docs >"$build/docs.log" 2>&1 || { cat "$build/docs.log"; exit 1; }
fail=0 n=0
for file in $(sed -n 's/^KALDO_CLASS_ROW([^,]*, [^,]*, \([a-z]*\),.*/\1/p' "$list"); do
  n=$((n + 1))
  page="$build/docs/html/${file}_8h.html"
  grep -q "Detailed Description" "$page" 2>/dev/null || { echo "no class page: $page"; fail=1; }
done
[ "$n" -gt 0 ] || { echo "no classes in $list"; exit 1; }
[ $fail = 0 ] && echo "reference documentation: $n class pages, no warning"
exit $fail
