#!/usr/bin/env bash
# Checks that a release is reproducible: builds every artifact once more,
# without the tests, from a copy of the same sources, and compares its
# SHA256SUMS with dist/'s (run scripts/release.sh first; as root, give it to
# release.sh with --beside, to run beside its Debian roots, before their
# packages join dist/: the second build makes no roots). The second build
# differs from the first in what Debian's reprotest varies, with its values,
# and says how it sees each from inside, which must show it in effect
# (scripts/compare-builds.sh compares both):
#
#   build path   another folder
#   file times   each source file has a time of its own, as a clone made later
#   clock        373 days, 7 hours and 13 minutes ahead (faketime; the files'
#                times are left true, so that make and CMake see them as they are)
#   time zone    GMT-14 (GMT+12 where the caller's is GMT-14)
#   locale       fr_CH.UTF-8 in LANG, LC_ALL and LANGUAGE, compiled here
#                (es_ES.UTF-8 where the caller's is fr_CH)
#   umask        0077 (0022 where the caller's is 0077)
#   user, group  nobody:nogroup, when run as root (where root may become
#                another user); otherwise not varied, and said so
#   HOME, PATH   a new empty home; PATH ends in a folder that does not exist
#   environment  one variable more
#
# Left out: the order in which folders list their files (reprotest's
# disorderfs needs FUSE) and the kernel's name and CPU count.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
dist=${DIST:-dist}
# What builds a release, from the sources' folder; RELEASE names a stand-in
# (tests/release_checks_test.sh gives this script small ones).
release=${RELEASE:-scripts/release.sh}
[ -f "$dist/SHA256SUMS" ] || { echo "check-reproducible: no $dist/SHA256SUMS; run scripts/release.sh first" >&2; exit 1; }
if ! command -v faketime >/dev/null || ! command -v localedef >/dev/null; then
  echo "check-reproducible: needs faketime and localedef: run scripts/install-deps.sh as root" >&2
  exit 1
fi
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
chmod 0755 "$copy"
tree=$copy/nibhex
mkdir "$tree"

# The sources as they stand (tracked, and new ones not ignored), in a folder
# of another name, each file with another time: some minutes to a year ago.
git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$tree"
cp -a .git "$tree/.git"  # which files are tracked: the source tarball holds those
now=$(date +%s)
# (listed first: the failure of a find read through <(...) would go unseen)
find "$tree" -path "$tree/.git" -prune -o -print0 >"$copy/sources"
while IFS= read -r -d '' file; do
  touch -h -d "@$((now - 600 - (RANDOM * 32768 + RANDOM) % 31536000))" "$file"
done <"$copy/sources"

other_tz=GMT-14
[ "${TZ:-}" != GMT-14 ] || other_tz=GMT+12
other_locale=fr_CH
case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in fr_CH*) other_locale=es_ES ;; esac
# Compiled into a folder of its own (LOCPATH), as the machine may have no
# locale but C and C.UTF-8.
mkdir "$copy/locales"
# (localedef's status is 1 for warnings alone, so what it made is looked at.)
localedef -i "$other_locale" -f UTF-8 "$copy/locales/$other_locale.UTF-8" >"$copy/localedef.log" 2>&1 || true
[ -f "$copy/locales/$other_locale.UTF-8/LC_CTYPE" ] ||
  { cat "$copy/localedef.log" >&2; echo "check-reproducible: localedef cannot make $other_locale.UTF-8" >&2; exit 1; }
other_umask=0077
[ "$(umask)" != 0077 ] || other_umask=0022
ahead=+373days+7hours+13minutes  # the clock, as faketime reads it
mkdir "$copy/home"

as_user=()
user_said="not varied: only root can build as another user"
if [ "$(id -u)" = 0 ] && ! said=$(setpriv --reuid=nobody --regid=nogroup --clear-groups true 2>&1) &&
  [ "${said#setpriv:}" != "$said" ]; then
  # A container may take from root the right to change its user.
  user_said="not varied: root cannot become nobody here ($said)"
elif [ "$(id -u)" = 0 ]; then
  chown -R nobody:nogroup "$tree" "$copy/home"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  user_said="nobody:nogroup"
  if ! said=$("${as_user[@]}" test -w "$tree" 2>&1); then
    echo "check-reproducible: nobody cannot write in $tree${said:+ ($said)}: every folder above it" \
      "must be open to all users (TMPDIR says where it is made)" >&2
    exit 1
  fi
fi
# The page's and the npm package's checks run the tools installed here
# (playwright-core, tsc...): linked to, or where that user cannot reach this
# folder (a clone in /root, say), linked file by file or copied.
modules=tests/browser/node_modules
if [ -d "$modules" ]; then
  if "${as_user[@]}" test -r "$PWD/$modules/playwright-core/package.json"; then
    ln -s "$PWD/$modules" "$tree/$modules"
  elif ! cp -al "$modules" "$tree/$modules" 2>/dev/null; then
    rm -rf "${tree:?}/$modules"
    cp -a "$modules" "$tree/$modules"
  fi
fi

# A rustup toolchain in root's home, which another user cannot read, is
# lent to the second build as a copy, so that it makes the crates too.
rust_home=() rust_path=""
if [ ${#as_user[@]} -gt 0 ] && [ -d "${RUSTUP_HOME:-$HOME/.rustup}" ] && [ -d "${CARGO_HOME:-$HOME/.cargo}" ]; then
  cp -a "${RUSTUP_HOME:-$HOME/.rustup}" "$copy/home/.rustup"
  cp -a "${CARGO_HOME:-$HOME/.cargo}" "$copy/home/.cargo"
  chown -R nobody:nogroup "$copy/home/.rustup" "$copy/home/.cargo"
  rust_home=(RUSTUP_HOME="$copy/home/.rustup" CARGO_HOME="$copy/home/.cargo")
  rust_path=$copy/home/.cargo/bin:
fi
# rustc and rustdoc hang at their start under faketime's library (their
# allocator reads the clock before the library is ready): they run on the
# true clock, through stand-ins first on PATH and named to cargo. What they
# make is compiled code, which holds no time; cargo, which writes the
# .crate files, keeps the faked clock.
real_path=$rust_path$PATH
mkdir "$copy/true-clock"
rust_tools=()
for tool in rustc rustdoc; do
  real=$(PATH=$real_path command -v "$tool") || continue
  printf '#!/bin/sh\nexec env -u LD_PRELOAD %q "$@"\n' "$real" >"$copy/true-clock/$tool"
  chmod 0755 "$copy/true-clock/$tool"
  rust_tools+=("${tool^^}=$copy/true-clock/$tool")
done
rust_path=$copy/true-clock:$rust_path

# What each variation must look like from inside the second build, which
# says what it sees there before it starts (in $copy/home/seen).
# (Each value taken apart first: a command's failure inside printf's
# arguments would go unseen, and leave an expectation that cannot fail.)
sources=$(find "$tree" -path "$tree/.git" -prune -o -name node_modules -prune -o -type f -print | wc -l)
zone=$(TZ=$other_tz date +%z)
year_on=$(date -d '+373 days' +%s)
month=$(LC_ALL=C date -u -d @0 +%B)  # month names in its own language
user=nobody
[ ${#as_user[@]} -gt 0 ] || user=$(id -un)
{
  printf 'time zone\t=\t%s\n' "$zone"
  printf 'clock\t>=\t%s\n' "$year_on"
  printf 'locale\t!=\t%s\n' "$month"
  printf 'user\t=\t%s\n' "$user"
  printf 'umask\t=\t%s\n' "$other_umask"
  # Distinct whole-second times among the sources: nearly one each.
  printf 'file times\t>=\t%s\n' "$((sources / 2))"
} >"$copy/expected"
# shellcheck disable=SC2016 # expanded inside the second build
probe='set -euo pipefail; shopt -s inherit_errexit
  zone=$(date +%z)
  clock=$(date +%s)
  month=$(date -u -d @0 +%B)
  user=$(id -un)
  mask=$(umask)
  times=$(find . -path ./.git -prune -o -name node_modules -prune -o -type f -printf "%Ts\n" | sort -u | wc -l)
  printf "time zone\t%s\nclock\t%s\nlocale\t%s\nuser\t%s\numask\t%s\nfile times\t%s\n" "$zone" "$clock" \
    "$month" "$user" "$mask" "$times" >"$HOME/seen"
  exec bash "$0"'
# A deadline, as every test has: a step that hangs ends the build, and is
# named by the log's last lines.
deadline=${SECOND_BUILD_SECONDS:-1800}
status=0 started_at=$SECONDS
(cd "$tree" && umask "$other_umask" &&
  "${as_user[@]}" env HOME="$copy/home" PATH="$rust_path$PATH:/nonexistent/second-build/bin" "${rust_home[@]}" \
    "${rust_tools[@]}" TZ="$other_tz" LOCPATH="$copy/locales" LANG="$other_locale.UTF-8" LC_ALL="$other_locale.UTF-8" \
    LANGUAGE="$other_locale:fr" NIBHEX_SECOND_BUILD_CAPTURE_ENVIRONMENT=1 NO_FAKE_STAT=1 \
    BUILD_ROOT="$tree/build" DIST="$tree/dist" NIBHEX_RELEASE_ROOTS=skip \
    timeout --kill-after=30 "$deadline" faketime "$ahead" bash -c "$probe" "$release") >"$copy/log" 2>&1 || status=$?
if [ "$status" != 0 ]; then
  tail -n 40 "$copy/log" >&2
  # (a step's own timeout inside it gives 124 too: the time taken tells them apart)
  if { [ "$status" = 124 ] || [ "$status" = 137 ]; } && [ $((SECONDS - started_at)) -ge "$deadline" ]; then
    echo "check-reproducible: the second build did not end within $deadline s" >&2
  else
    echo "check-reproducible: the second build failed (status $status)" >&2
  fi
  exit 1
fi
if ! bash scripts/compare-builds.sh "$dist" "$tree/dist" "$copy/expected" "$copy/home/seen"; then
  rm -rf "$dist-second"
  cp -a "$tree/dist" "$dist-second"
  echo "check-reproducible: what the second build saw of itself: $(tr '\t\n' ':;' <"$copy/home/seen");" \
    "its artifacts are kept in $dist-second/ to compare" >&2
  exit 1
fi
count=$(wc -l <"$dist/SHA256SUMS")
started=$(faketime "$ahead" date -u '+%Y-%m-%d %H:%M UTC')
cat <<EOF
reproducible: a second build gave the same $count files, byte for byte, with
  build path   $tree
  file times   each its own, up to a year ago
  clock        $started at its start
  time zone    $other_tz
  locale       $other_locale.UTF-8
  umask        $other_umask
  user         $user_said
  HOME, PATH   $copy/home; PATH ending in /nonexistent/second-build/bin
EOF
cat "$tree/dist/SHA256SUMS"
