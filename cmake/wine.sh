#!/bin/sh
# Runs a Windows program under Wine, as the Windows builds' tests do:
#   sh wine.sh WINE PROGRAM [ARGUMENTS...]
# Without a server already up, each program would start the Wine server and
# Wine's own services anew, seconds each under qemu. So the first one starts
# a server that stays up 30 s past the last program, and the services, with
# streams of their own: services started by a program keep its standard
# error, and a test runner waits for that to close. The others wait on the
# lock meanwhile, which the server must not inherit (-o).
wine=$1
shift
mkdir -p "${WINEPREFIX:?}"
server=$(dirname "$wine")/wineserver
[ -x "$server" ] || server=wineserver
# shellcheck disable=SC2016 # expanded by the inner shell
flock -o "$WINEPREFIX/.server-lock" sh -c '
  if "$1" -p30; then "$2" wineboot; fi' sh "$server" "$wine" </dev/null >/dev/null 2>&1 || true
exec "$wine" "$@"
