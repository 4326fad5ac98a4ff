#!/usr/bin/env bash
# Minimal Debian roots, one description for every suite, sourced by
# check-suite.sh, which builds and tests in them (python-release.sh takes
# the mirror):
#
#   root_make SUITE DIR [packages...]  a minimal root of SUITE in DIR
#       (debootstrap --variant=minbase from this machine's mirror; stable
#       suites with their updates and security suites, as an installed Debian
#       has them; sid with its index taken past its Valid-Until, which a
#       mirror's copy outlives), made once and then reused, with these
#       packages (debootstrap --include)
#   root_unpack SUITE ARCH DIR packages...  a root of SUITE for the
#       architecture ARCH (Debian's name), run under qemu, in DIR: the
#       packages and what they need, fetched by debootstrap from the mirror
#       and unpacked as they are (running their scripts under qemu would
#       take minutes); the links that the scripts would make are made here:
#       merged /usr, the certificate bundle, BLAS and LAPACK for NumPy, and
#       the devices that the tests use
#   root_mount DIR / root_umount DIR   /proc, /dev (and /dev/pts) and /sys
#       inside it, as Debian's build daemons have them
#   root_run DIR command...            the command as root in DIR, with a
#       clean environment
#   root_wheels SUITE DIR SDIST PROGRAM OUT [WHEEL...]  the Python
#       package's wheel for each CPython that SUITE supports (py3versions),
#       built in DIR, a root of SUITE by root_make (named: sid's root calls
#       itself by the next stable's name), from SDIST with that CPython's
#       headers, twice, in two folders and time zones, and the same to the
#       byte; each tested there with its
#       CPython (the module's tests, against PROGRAM, the release's static
#       nibhex), installed by pip from a folder of the sdist, WHEELs (the
#       abi3 wheel) and the built wheels, which must take the built one;
#       each WHEEL the same way from a folder without the built ones; and
#       SDIST built by pip in isolation, with scikit-build-core from PyPI.
#       The built wheels (tagged linux_*) are left in OUT. Each function
#       is to be called as a command of its own, not under ||, &&, if or !,
#       where set -e would not end it at a failed step.
#   wheels_tested LOG PYTHONS SDIST WHEEL...  that LOG, root_wheels' report,
#       says that each CPython of PYTHONS passed the tests of its built
#       wheel, of each WHEEL and of SDIST: fails, naming them, otherwise
#   autopkgtest_names CONTROL  the names of the tests in CONTROL
#       (debian/tests/control), one a line, as autopkgtest names them
#   autopkgtest_passed NAME LOG  that LOG, an autopkgtest run's, ran the test
#       NAME alone, and that it passed
#
# Needs root (debootstrap, mount, chroot), but for the last three.
# shellcheck source=scripts/release-table.sh
. "$(dirname "${BASH_SOURCE[0]}")/release-table.sh"
debian_mirror() {
  local mirror
  mirror=$(awk '/^URIs:/ && $2 ~ /\/debian\/?$/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null)
  [ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $2 ~ /\/debian\/?$/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null)
  [ -n "$mirror" ] || { echo "no Debian mirror in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list" >&2; return 1; }
  echo "${mirror%/}"
}

root_make() {
  local suite=$1 dir=$2 mirror security include
  shift 2
  include=$(IFS=,; echo "$*")
  if [ ! -f "$dir/etc/debian_version" ]; then
    mirror=$(debian_mirror) || return 1
    mkdir -p "$dir" || return 1
    chmod 0755 "$dir" || return 1  # as on any system: every user may enter it (mktemp's folders are 0700)
    # Once more after a failure: a mirror's download fails now and then.
    debootstrap --variant=minbase ${include:+--include="$include"} "$suite" "$dir" "$mirror" >"$dir.log" 2>&1 ||
      { tail -n 3 "$dir.log" >&2 && echo "debootstrap of $suite failed: once more" >&2 &&
        rm -rf --one-file-system "$dir" && mkdir -m 0755 "$dir" &&
        debootstrap --variant=minbase ${include:+--include="$include"} "$suite" "$dir" "$mirror" >"$dir.log" 2>&1; } ||
      { tail -n 20 "$dir.log" >&2; echo "debootstrap of $suite into $dir failed" >&2; return 1; }
    rm -f "$dir.log" || return 1
    if [ "$suite" = sid ] || [ "$suite" = unstable ]; then
      echo 'Acquire::Check-Valid-Until "false";' >"$dir/etc/apt/apt.conf.d/50nibhex-valid-until" || return 1
    else
      security=${mirror%/debian}/debian-security
      [ "$security" != "$mirror/debian-security" ] || security=http://deb.debian.org/debian-security
      printf 'deb %s %s main\ndeb %s %s-updates main\ndeb %s %s-security main\n' \
        "$mirror" "$suite" "$mirror" "$suite" "$security" "$suite" >"$dir/etc/apt/sources.list" || return 1
    fi
  fi
  cp /etc/resolv.conf "$dir/etc/resolv.conf"
}

root_unpack() {
  local suite=$1 arch=$2 dir=$3 include mirror multiarch deb library
  shift 3
  include=$(IFS=,; echo "$*")
  mirror=$(debian_mirror) || return 1
  multiarch=$(dpkg-architecture -a "$arch" -q DEB_HOST_MULTIARCH 2>/dev/null) || return 1
  debootstrap --download-only --arch="$arch" --variant=minbase --include="$include" "$suite" "$dir.debs" "$mirror" ||
    { echo "the $arch packages of $suite could not be fetched" >&2; return 1; }
  mkdir -p "$dir/usr/bin" "$dir/usr/sbin" "$dir/usr/lib" || return 1
  for folder in bin sbin lib; do ln -s "usr/$folder" "$dir/$folder" || return 1; done
  for deb in "$dir.debs"/var/cache/apt/archives/*.deb; do
    dpkg-deb --fsys-tarfile "$deb" | tar -x --keep-directory-symlink -C "$dir" || return 1
  done
  rm -rf "$dir.debs" || return 1
  # The certificate bundle that update-ca-certificates would make, which pip
  # (Debian 13's, at start-up) loads even with no network to reach.
  mkdir -p "$dir/etc/ssl/certs" || return 1
  cat "$dir"/usr/share/ca-certificates/*/*.crt >"$dir/etc/ssl/certs/ca-certificates.crt" || return 1
  for library in blas/libblas.so.3 lapack/liblapack.so.3; do
    ln -sf "$library" "$dir/usr/lib/$multiarch/${library#*/}" || return 1
  done
  mknod -m 666 "$dir/dev/null" c 1 3 || return 1
  mknod -m 666 "$dir/dev/full" c 1 7 || return 1
  mknod -m 666 "$dir/dev/urandom" c 1 9 || return 1
}

root_mount() {
  local dir=$1
  mountpoint -q "$dir/proc" || mount -t proc proc "$dir/proc" || return 1
  mountpoint -q "$dir/sys" || { mount --rbind /sys "$dir/sys" && mount --make-rslave "$dir/sys"; } || return 1
  mountpoint -q "$dir/dev" || { mount --rbind /dev "$dir/dev" && mount --make-rslave "$dir/dev"; } || return 1
  mountpoint -q "$dir/dev/shm" || mount -t tmpfs tmpfs "$dir/dev/shm" || return 1
}

# Unmounts what root_mount mounted; a folder with nothing mounted in it any
# more may then be removed (rm -rf --one-file-system never follows a mount).
root_umount() {
  local dir=$1 m
  for m in dev/shm dev sys proc; do
    if mountpoint -q "$dir/$m"; then umount -R -l "$dir/$m"; fi
  done
  ! findmnt -rn -o TARGET | grep -q "^$dir/"
}

root_run() {
  local dir=$1
  shift
  chroot "$dir" /usr/bin/env -i HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

root_wheels() {
  local suite=$1 dir=$2 sdist=$3 program=$4 out=$5 pythons python from packages=() backports=()
  shift 5
  root_run "$dir" apt-get install -y -q --no-install-recommends python3 >/dev/null || return 1
  pythons=$(root_run "$dir" py3versions --supported --version | tr ' ' '\n' | sort -V | tr '\n' ' ') || return 1
  [ -n "$pythons" ] || { echo "$dir supports no CPython" >&2; return 1; }
  # A suite that has scikit-build-core in its backports alone (the table's).
  from=$(table_one suites backports suite="$suite") || return 1
  if [ -n "$from" ]; then
    echo "deb $(debian_mirror) $from main" >"$dir/etc/apt/sources.list.d/backports.list" || return 1
    root_run "$dir" apt-get update -q >/dev/null || return 1
    backports=(-t "$from")
  fi
  for python in $pythons; do packages+=("python$python-dev"); done
  root_run "$dir" apt-get install -y -q --no-install-recommends "${backports[@]}" g++ make cmake python3-pip \
    python3-scikit-build-core python3-pytest python3-hypothesis python3-numpy "${packages[@]}" \
    >"$dir.wheels.log" 2>&1 || { tail -n 20 "$dir.wheels.log" >&2; return 1; }
  rm -rf "$dir/wheels" "$dir.wheels.log" || return 1
  mkdir -p "$dir/wheels/given" "$out" || return 1
  cp "$sdist" "$@" "$dir/wheels/given/" || return 1
  cp "$program" "$dir/wheels/nibhex" || return 1
  cp -r tests/python "$dir/wheels/tests" || return 1
  cp scripts/test-wheel.sh "$dir/wheels/" || return 1
  # PyPI is reached as from here: through the certificates that pip trusts
  # here (a proxy's, say) and the same index.
  cp "${PIP_CERT:-/etc/ssl/certs/ca-certificates.crt}" "$dir/wheels/ca-certificates.crt" || return 1
  # shellcheck disable=SC2016 # expanded by the root's shell
  root_run "$dir" env SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:?}" PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1 \
    PYTHONDONTWRITEBYTECODE=1 PIP_CERT=/wheels/ca-certificates.crt ${PIP_INDEX_URL:+PIP_INDEX_URL="$PIP_INDEX_URL"} \
    sh -euc '
    cd /wheels
    sdist=$(basename "$1")
    shift
    for python in $0; do
      for build in first second; do
        folder=$build/$python zone=UTC
        [ "$build" = first ] || folder=$build/elsewhere/$python zone=GMT-14
        mkdir -p "$folder"
        tar -xzf "given/$sdist" -C "$folder"
        (cd "$folder"/nibhex-* && umask 022 && TZ=$zone "python$python" -m pip wheel --no-build-isolation \
          --no-deps --no-index -w "/wheels/out-$build/$python" .) >"$folder.log" 2>&1 ||
          { tail -n 30 "$folder.log"; echo "$python: pip wheel failed"; exit 1; }
      done
      wheel=$(cd "out-first/$python" && ls)
      cmp "out-first/$python/$wheel" "out-second/$python/$wheel" ||
        { echo "$wheel: two builds differ"; exit 1; }
      # Each wheel as pip takes it from a folder of release files; and the
      # sdist as pip builds it by default: isolated, scikit-build-core from PyPI.
      for tested in "$wheel" "$@" "$sdist"; do
        folder=release-$python-$tested
        from="--no-index --find-links $folder nibhex" how="pip on CPython $python takes it" taken=$tested
        mkdir "$folder"
        cp given/* "$folder/"
        if [ "$tested" = "$wheel" ]; then
          cp "out-first/$python/$wheel" "$folder/"
          how="built here twice alike; $how"
        fi
        [ "$tested" != "$sdist" ] ||
          from="given/$sdist" how="pip on CPython $python builds it in isolation (PyPI)" taken=-
        summary=$(bash /wheels/test-wheel.sh "python$python" "/wheels/venv-$folder" /wheels/tests/test_nibhex.py \
          /wheels/nibhex "$taken" $from)
        echo "$tested: $how; $summary"
      done
    done' "$pythons" "/wheels/given/$(basename "$sdist")" "${@##*/}" >"$dir.wheels.log" 2>&1 ||
    { cat "$dir.wheels.log" >&2; return 1; }
  cat "$dir.wheels.log"
  wheels_tested "$dir.wheels.log" "$pythons" "$(basename "$sdist")" "${@##*/}" || return 1
  rm -f "$dir.wheels.log"
  cp "$dir"/wheels/out-first/*/*.whl "$out/"
}

# A line of the report that holds each of the strings given and ends in the
# tests' count passed.
reported() {
  awk -v a="$2" -v b="${3:-}" 'index($0, a) && index($0, b) && / passed/ { found = 1 } END { exit !found }' "$1"
}

wheels_tested() {
  local log=$1 pythons=$2 sdist=$3 python abi wheel missing=()
  shift 3
  for python in $pythons; do
    abi=cp${python/./}
    reported "$log" "-$abi-$abi-linux_" ".whl: built here twice alike; pip on CPython $python takes it; " ||
      missing+=("the wheel built for CPython $python")
    for wheel in "$@"; do
      reported "$log" "$wheel: pip on CPython $python takes it; " || missing+=("$wheel on CPython $python")
    done
    reported "$log" "$sdist: pip on CPython $python builds it in isolation (PyPI); " ||
      missing+=("$sdist on CPython $python")
  done
  [ ${#missing[@]} = 0 ] || { printf 'not tested: %s\n' "${missing[@]}" >&2; return 1; }
}

# Each stanza's Tests names its tests (separated by commas or white space,
# on continuation lines too); each Test-Command stanza is named commandN,
# counted from 1 in the file's order.
autopkgtest_names() {
  awk '/^#/ { next }
    /^[ \t]*$/ { field = ""; next }
    /^[^ \t]/ { field = tolower(substr($0, 1, index($0, ":") - 1)); value = substr($0, index($0, ":") + 1)
                if (field == "test-command") print "command" ++commands }
    /^[ \t]/ { value = $0 }
    field == "tests" { gsub(/,/, " ", value); n = split(value, names, /[ \t]+/)
                       for (i = 1; i <= n; i++) if (names[i] != "") print names[i] }' "$1"
}

# The summary near the end of an autopkgtest run: one line a test, its
# name and its result, up to autopkgtest's next message (the testbed's
# reset, whose apt output follows).
autopkgtest_passed() {
  local name=$1 log=$2 summary
  summary=$(awk '/@@@@@@@@@@@@@@@@@@@@ summary$/ { on = 1; next } on && /^autopkgtest \[/ { exit } on' "$log")
  [ -n "$summary" ] || { echo "the autopkgtest log $log has no summary" >&2; return 1; }
  [[ $summary =~ ^"$name"\ +PASS$ ]] || { echo "the autopkgtest '$name' did not pass alone: $summary" >&2; return 1; }
}
