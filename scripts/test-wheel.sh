#!/usr/bin/env bash
# One wheel's test, as a user of the release takes it, inside a Debian root
# (copied there and run by chroot: scripts/debian-root.sh's root_wheels, and
# scripts/python-release.sh for the ARM64 wheels): a venv of PYTHON in VENV
# that sees the root's own pytest, Hypothesis and NumPy; the package
# installed into it by pip, given ARGUMENTS, which must take the file WHEEL
# (- for an sdist, which pip builds); and the module's tests, TESTS, against
# PROGRAM, the release's static nibhex, ended at their first failure and
# within 900 s (under qemu, Hypothesis takes minutes to shrink each failing
# case). Prints pytest's summary; says what failed on standard error.
#
#   bash test-wheel.sh PYTHON VENV TESTS PROGRAM WHEEL ARGUMENTS...
set -euo pipefail
shopt -s inherit_errexit
[ $# -gt 5 ] || { echo "usage: bash test-wheel.sh PYTHON VENV TESTS PROGRAM WHEEL ARGUMENTS..." >&2; exit 2; }
python=$1 venv=$2 tests=$3 program=$4 wheel=$5
shift 5
log=$venv.log
rm -rf "$venv"
"$python" -m venv --without-pip --system-site-packages "$venv"
"$venv/bin/python" -m pip install "$@" >"$log" 2>&1 ||
  { tail -n 30 "$log" >&2; echo "$python: pip install $* failed" >&2; exit 1; }
[ "$wheel" = - ] || grep -qF "$wheel" "$log" || { cat "$log" >&2; echo "$python: pip did not take $wheel" >&2; exit 1; }
NIBHEX_EXE=$program PYTHONDONTWRITEBYTECODE=1 timeout 900 "$venv/bin/python" -m pytest -q -x -p no:cacheprovider \
  "$tests" >"$log" 2>&1 ||
  { tail -n 40 "$log" >&2; echo "${wheel/#-/the sdist}: its tests fail on $python (or took over 900 s)" >&2; exit 1; }
tail -n 1 "$log" | sed 's/=//g; s/^ *//; s/ *$//'
