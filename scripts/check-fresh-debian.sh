#!/usr/bin/env bash
# Runs CI as a new user's machine would: a minimal Debian of the suite given
# (debootstrap --variant=minbase, from the mirror that this machine's apt
# sources name, with its updates and security suites as an installed Debian
# has them),
# a fresh clone of this repository's HEAD, and `bash .ci/run` as root with
# CI=true and no standard input. Everything the tests need must be installed
# by the project's own scripts. Run as root; takes long (a few GB are
# downloaded, then the whole suite runs) and needs the network, so CI does
# not run it.
#
#   bash scripts/check-fresh-debian.sh bookworm|trixie [folder to keep the root in, made or reused]
#
# Where the package registries are reached through a TLS proxy, the root
# trusts what this machine trusts: this machine's CA bundle is copied in and
# named by NODE_EXTRA_CA_CERTS, as on this machine's CI.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

fail() { echo "check-fresh-debian: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || fail "needs root (debootstrap, mount and chroot)"
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap

case ${1:-} in
  bookworm | trixie) suite=$1 ;;
  *) fail "usage: bash scripts/check-fresh-debian.sh bookworm|trixie [folder to keep the root in]" ;;
esac
# shellcheck source=scripts/debian-root.sh
. scripts/debian-root.sh

target=${2:-$(mktemp -d -p /var/tmp "nibhex-fresh-$suite.XXXXXX")}
keep=${2:-}  # a folder given is kept, and so is a root whose run failed
cleanup() {
  if root_umount "$target" && [ -z "$keep" ]; then rm -rf --one-file-system "$target"; fi
}
trap cleanup EXIT

start=$SECONDS
echo "== a minimal $suite root in $target"
root_make "$suite" "$target" git || fail "no $suite root"
cp /etc/ssl/certs/ca-certificates.crt "$target/etc/host-ca-certificates.crt"
root_mount "$target"

rm -rf "$target/root/nibhex"
git clone --quiet --no-hardlinks "$repo" "$target/root/nibhex"
echo "== bash .ci/run in a fresh clone of $(git rev-parse --short HEAD), as root, CI=true"
run_start=$SECONDS
status=0
root_run "$target" CI=true NODE_EXTRA_CA_CERTS=/etc/host-ca-certificates.crt PIP_CERT=/etc/host-ca-certificates.crt \
  bash -c 'cd /root/nibhex && bash .ci/run' </dev/null >"$target.ci.log" 2>&1 || status=$?
tail -n 25 "$target.ci.log"
echo "check-fresh-debian: .ci/run took $((SECONDS - run_start)) s, all told $((SECONDS - start)) s; log: $target.ci.log"
[ "$status" = 0 ] || { keep=1; fail ".ci/run failed with status $status; the root is kept in $target"; }
echo "check-fresh-debian: .ci/run passes on a fresh minbase Debian $suite"
