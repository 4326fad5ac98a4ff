#!/usr/bin/env bash
# Installs the amd64 .deb of dist/ on Debian 11 (bullseye, glibc 2.31), in a
# minimal root (scripts/debian-root.sh): dpkg -i must succeed, nibhex must run, and man must find its
# page. Run as root after scripts/release.sh. Takes a few minutes (the
# chroot is downloaded), so CI does not run it.
#
#   bash scripts/check-old-linux.sh [suite, default bullseye]
set -euo pipefail
cd "$(dirname "$0")/.."
suite=${1:-bullseye}
deb=$(ls dist/nibhex_*_amd64.deb)

fail() { echo "check-old-linux: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || fail "needs root (debootstrap and chroot)"
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap

# shellcheck source=scripts/debian-root.sh
. scripts/debian-root.sh
target=$(mktemp -d)
trap 'root_umount "$target" && rm -rf --one-file-system "$target"' EXIT
echo "== a minimal $suite root"
root_make "$suite" "$target" man-db || fail "no $suite root"
root_mount "$target"
echo "glibc: $(chroot "$target" ldd --version | head -n 1)"

cp "$deb" "$target/tmp/"
chroot "$target" dpkg -i "/tmp/$(basename "$deb")" || fail "dpkg -i failed on $suite"
got=$(printf 'Hi\n' | chroot "$target" nibhex)
[ "$got" = "$(printf '\tNIBHEX\t8496A0')" ] || fail "nibhex gave '$got' on $suite"
echo "nibhex runs: $(printf 'Hi\n' | chroot "$target" nibhex | od -c | head -n 1)"
chroot "$target" env MANPAGER=cat man nibhex 2>/dev/null | grep -q 'list bytes as NIBHEX text' ||
  fail "man does not find nibhex(1) on $suite"
echo "man nibhex: found"
echo "check-old-linux: the .deb installs and works on $suite"
