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
#   root_mount DIR / root_umount DIR   /proc, /dev (and /dev/pts) and /sys
#       inside it, as Debian's build daemons have them
#   root_run DIR command...            the command as root in DIR, with a
#       clean environment
#   root_wheels DIR SDIST PROGRAM OUT [WHEEL...]  the Python package's
#       wheel for each CPython that the suite supports (py3versions), built
#       in DIR from SDIST with that CPython's headers, twice, in two folders
#       and time zones, and the same to the byte; each tested there with its
#       CPython (the module's tests, against PROGRAM, the release's static
#       nibhex), installed by pip from a folder of the sdist, WHEELs (the
#       abi3 wheel) and the built wheels, which must take the built one;
#       each WHEEL the same way from a folder without the built ones; and
#       SDIST built by pip in isolation, with scikit-build-core from PyPI.
#       The built wheels (tagged linux_*) are left in OUT.
#
# Needs root (debootstrap, mount, chroot).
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
    mkdir -p "$dir"
    chmod 0755 "$dir"  # as on any system: every user may enter it (mktemp's folders are 0700)
    # Once more after a failure: a mirror's download fails now and then.
    debootstrap --variant=minbase ${include:+--include="$include"} "$suite" "$dir" "$mirror" >"$dir.log" 2>&1 ||
      { tail -n 3 "$dir.log" >&2 && echo "debootstrap of $suite failed: once more" >&2 &&
        rm -rf --one-file-system "$dir" && mkdir -m 0755 "$dir" &&
        debootstrap --variant=minbase ${include:+--include="$include"} "$suite" "$dir" "$mirror" >"$dir.log" 2>&1; } ||
      { tail -n 20 "$dir.log" >&2; echo "debootstrap of $suite into $dir failed" >&2; return 1; }
    rm -f "$dir.log"
    if [ "$suite" = sid ] || [ "$suite" = unstable ]; then
      echo 'Acquire::Check-Valid-Until "false";' >"$dir/etc/apt/apt.conf.d/50nibhex-valid-until"
    else
      security=${mirror%/debian}/debian-security
      [ "$security" != "$mirror/debian-security" ] || security=http://deb.debian.org/debian-security
      printf 'deb %s %s main\ndeb %s %s-updates main\ndeb %s %s-security main\n' \
        "$mirror" "$suite" "$mirror" "$suite" "$security" "$suite" >"$dir/etc/apt/sources.list"
    fi
  fi
  cp /etc/resolv.conf "$dir/etc/resolv.conf"
}

root_mount() {
  local dir=$1
  mountpoint -q "$dir/proc" || mount -t proc proc "$dir/proc"
  mountpoint -q "$dir/sys" || { mount --rbind /sys "$dir/sys" && mount --make-rslave "$dir/sys"; }
  mountpoint -q "$dir/dev" || { mount --rbind /dev "$dir/dev" && mount --make-rslave "$dir/dev"; }
  mountpoint -q "$dir/dev/shm" || mount -t tmpfs tmpfs "$dir/dev/shm"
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
  local dir=$1 sdist=$2 program=$3 out=$4 suite pythons python packages=() backports=()
  shift 4
  root_run "$dir" apt-get install -y -q --no-install-recommends python3 >/dev/null || return 1
  pythons=$(root_run "$dir" py3versions --supported --version | tr ' ' '\n' | sort -V | tr '\n' ' ') || return 1
  suite=$(. "$dir/etc/os-release" && echo "${VERSION_CODENAME:?}")
  # Debian 12 has scikit-build-core in its backports alone.
  if [ -z "$(root_run "$dir" apt-cache policy python3-scikit-build-core | sed -n 's/^ *Candidate: //p' |
    grep -v '(none)')" ]; then
    echo "deb $(debian_mirror) $suite-backports main" >"$dir/etc/apt/sources.list.d/backports.list"
    root_run "$dir" apt-get update -q >/dev/null || return 1
    backports=(-t "$suite-backports")
  fi
  for python in $pythons; do packages+=("python$python-dev"); done
  root_run "$dir" apt-get install -y -q --no-install-recommends "${backports[@]}" g++ make cmake python3-pip \
    python3-scikit-build-core python3-pytest python3-hypothesis python3-numpy "${packages[@]}" \
    >"$dir.wheels.log" 2>&1 || { tail -n 20 "$dir.wheels.log" >&2; return 1; }
  rm -rf "$dir/wheels" "$dir.wheels.log"
  mkdir -p "$dir/wheels/given" "$out"
  cp "$sdist" "$@" "$dir/wheels/given/"
  cp "$program" "$dir/wheels/nibhex"
  cp -r tests/python "$dir/wheels/tests"
  # PyPI is reached as from here: through the certificates that pip trusts
  # here (a proxy's, say) and the same index.
  cp "${PIP_CERT:-/etc/ssl/certs/ca-certificates.crt}" "$dir/wheels/ca-certificates.crt"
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
        mkdir -p "$folder" && tar -xzf "given/$sdist" -C "$folder"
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
        from="--no-index --find-links $folder nibhex" how="pip on CPython $python takes it"
        mkdir "$folder" && cp given/* "$folder/"
        [ "$tested" != "$wheel" ] || { cp "out-first/$python/$wheel" "$folder/" && how="built here twice alike; $how"; }
        [ "$tested" != "$sdist" ] || from="given/$sdist" how="pip on CPython $python builds it in isolation (PyPI)"
        "python$python" -m venv --without-pip --system-site-packages "venv-$folder"
        "venv-$folder/bin/python" -m pip install $from >"$folder.log" 2>&1 ||
          { tail -n 30 "$folder.log"; echo "$python: pip install $from failed"; exit 1; }
        [ "$tested" = "$sdist" ] || grep -qF "$tested" "$folder.log" ||
          { cat "$folder.log"; echo "$python: pip did not take $tested"; exit 1; }
        NIBHEX_EXE=/wheels/nibhex timeout 900 "venv-$folder/bin/python" -m pytest -q -x -p no:cacheprovider \
          tests/test_nibhex.py >"$folder.log" 2>&1 ||
          { tail -n 40 "$folder.log"; echo "$tested: its tests fail on CPython $python"; exit 1; }
        echo "$tested: $how; $(tail -n 1 "$folder.log" | tr -d =)"
      done
    done' "$pythons" "/wheels/given/$(basename "$sdist")" "${@##*/}" || return 1
  cp "$dir"/wheels/out-first/*/*.whl "$out/"
}
