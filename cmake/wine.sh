#!/usr/bin/env bash
# Runs a Windows program under Wine, as the Windows builds' tests do:
#   bash wine.sh WINE PROGRAM [ARGUMENTS...]
# Without a server already up, each program would start the Wine server and
# Wine's own services anew, seconds each under qemu. So the first one starts
# a server that stays up 30 s past the last program, and the services, with
# streams of their own: services started by a program keep its standard
# error, and a test runner waits for that to close. The others wait on the
# lock meanwhile, which the server must not inherit.
#
# The tests judge the program alone: its streams and its status. Whatever
# Wine does for itself (booting or updating the prefix, which starts helper
# programs, and the font cache that fontconfig keeps) is done here first,
# with no stream of the program's, so that none of it happens inside the
# program's own run, under whatever limit a test sets for that.
# Run by another shell (sh wine.sh), it hands over to bash.
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
shopt -s inherit_errexit
wine=$1
shift
: "${WINEPREFIX:?}"
# The build stamps its products with SOURCE_DATE_EPOCH; a test's programs
# need no stamp, and fontconfig would take it for the time of the caches it
# writes, then find them older than a font folder changed since: no cache
# would ever be valid, and each process would write its own, saying so on
# the program's standard error when that write fails.
unset SOURCE_DATE_EPOCH
export WINEDEBUG=${WINEDEBUG:--all}
mkdir -p "$WINEPREFIX"
server=$(dirname "$wine")/wineserver
[ -x "$server" ] || server=wineserver

# Whether the prefix is as this Wine sets it up: wineboot notes there the
# time of the wine.inf it was made from, or "disable".
prefix_is_current() {
  local stamp inf dir
  [ -f "$WINEPREFIX/.update-timestamp" ] || return 1
  stamp=$(<"$WINEPREFIX/.update-timestamp")  # no line end after it
  stamp=${stamp%%[[:space:]]*}
  [ "$stamp" != disable ] || return 0
  dir=$(dirname "$wine")
  for inf in "$dir/../../share/wine/wine.inf" "$dir/../share/wine/wine.inf" /usr/share/wine/wine.inf; do
    if [ -f "$inf" ]; then
      [ "$stamp" = "$(stat -c %Y "$inf")" ]
      return
    fi
  done
}

# Under a file size limit, a server started here and the prefix's files
# would be cut short: the caller runs a program without the limit first,
# which leaves the prefix current and a server up for this one.
if [ "$(ulimit -f)" = unlimited ]; then
  exec {lock}>"$WINEPREFIX/.server-lock"
  flock "$lock"
  if "$server" -p30 {lock}>&- </dev/null >/dev/null 2>&1; then
    "$wine" wineboot {lock}>&- </dev/null >/dev/null 2>&1 || true
  elif ! prefix_is_current; then
    "$wine" wineboot -u {lock}>&- </dev/null >/dev/null 2>&1 || true
  fi
  exec {lock}>&-
fi
exec "$wine" "$@"
