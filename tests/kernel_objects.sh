#!/usr/bin/env bash
# Each kernel file of the library defines, as symbols that another file could
# take, only its own kernel functions (nibhex::encode_lines_<file's name>...):
# no global or weak copy of a shared template or inline function, which the
# linker would keep once for all the files, compiled for one of their
# instruction sets.
#   kernel_objects.sh <libnibhex_inside.a> [nm]
set -euo pipefail
shopt -s inherit_errexit
archive=$1
nm=${2:-nm}
symbols=$("$nm" -A --defined-only "$archive")
kernels=0
failed=0
while read -r member; do
  stem=${member%.cpp.o}
  kernels=$((kernels + 1))
  # Lines "archive:member:address type name"; a capital type, or a weak one,
  # is seen by other files.
  others=$(awk -v m="$member" -v stem="$stem" '
    { split($1, at, ":"); if (at[2] != m) next }
    $2 ~ /^[A-Zuvw]$/ && $3 !~ ("^_ZN6nibhex[0-9]+encode_lines_" stem) { print "  " $2 " " $3 }' <<<"$symbols")
  if [ -n "$others" ]; then
    echo "FAIL: $member defines symbols that other files could take:" >&2
    echo "$others" >&2
    failed=1
  fi
done < <(awk '{ split($1, at, ":"); print at[2] }' <<<"$symbols" | sort -u | grep -vxE 'encoder\.cpp\.o|dispatch\.cpp\.o')
[ "$kernels" -gt 0 ] || { echo "FAIL: no kernel files in $archive" >&2; exit 1; }
[ "$failed" = 0 ] || exit 1
echo "$archive: $kernels kernel files, each defining only its own kernel functions"
