#!/usr/bin/env bash
# The Python package's release artifacts, into DIST (the release's python/
# folder, which a user gives pip as it is): the sdist, nibhex-<version>.tar.gz
# (PEP 625), with the library's sources in library/; and from it, for each
# Linux target of the release (scripts/release-table.sh: x86-64, and ARM64
# cross-built), a wheel for this machine's python3 and one for the
# stable ABI of 3.11 on (cp311-abi3), each with the manylinux tag that
# auditwheel allows it. Each is checked by the ecosystem's checkers, and as
# installed: pip in a fresh venv, given this folder and no network, takes
# the version wheel; the x86-64 ones list as the program does; the sdist
# builds by the README's commands and in isolation; as root, both ARM64
# wheels pass the module's tests under qemu in an ARM64 root. The other
# CPythons' wheels are built in their suites' roots (debian-root.sh:
# root_wheels) and tagged here with --tag. scripts/release.sh runs this.
#
#   bash scripts/python-release.sh <dist> <version> <build root, holding each preset's nibhex>
#   bash scripts/python-release.sh <dist> --tag <x86-64 wheel>...
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# (debian-root.sh brings scripts/release-table.sh)
# shellcheck source=scripts/debian-root.sh
. scripts/debian-root.sh
dist=$(realpath "$1")
version=$2
python=/usr/bin/python3
fail() { echo "python release check failed: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The ecosystem's own checkers, pinned in scripts/python-checkers.txt.
checkers=/opt/nibhex-python-checkers/bin
cmp -s scripts/python-checkers.txt "$checkers/../python-checkers.txt" ||
  fail "the Python release's checkers are missing or not as pinned: run 'sudo bash scripts/install-deps.sh'"
export SOURCE_DATE_EPOCH PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1

# The manylinux tag that auditwheel says a wheel's files allow: the oldest
# policy whose glibc symbol versions and libraries they keep to.
auditwheel_tag() {
  local allowed
  "$checkers/auditwheel" show "$1" >"$work/check" 2>&1 || { cat "$work/check" >&2; fail "auditwheel show $1"; }
  allowed=$(tr -s ' \n' ' ' <"$work/check" | sed -n 's/.*consistent with the following platform tag: "\([^"]*\)".*/\1/p')
  [[ $allowed =~ ^manylinux_2_[0-9]+_.+$ ]] || { cat "$work/check" >&2; fail "$1: auditwheel allows no manylinux tag"; }
  echo "$allowed"
}

# The names in a wheel, one a line, into $work/names.
wheel_names() {
  "$python" -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$1" >"$work/names"
}

# The ecosystem's checkers on a wheel: twine's check of its metadata;
# check-wheel-contents; wheel unpack, which checks every hash in RECORD; and
# abi3audit on an abi3 wheel, which must use its version's stable ABI alone.
# Whether a wheel is one is read from its extension's name (_nibhex.abi3.so),
# which must agree with the wheel's ABI tag; abi3audit is named where it ran,
# and an abi3 wheel that it did not audit fails.
declare -A audited  # the wheels that abi3audit passed
check_wheel() {
  local file=$1 name abi module audit="abi3audit: not an abi3 wheel"
  name=$(basename "$file")
  abi=$(cut -d- -f4 <<<"${name%.whl}")
  wheel_names "$file"
  module=$(grep -x 'nibhex/_nibhex\..*\.so' "$work/names")
  [[ $module == *.abi3.so ]] && [ "$abi" = abi3 ] || { [[ $module != *.abi3.so ]] && [ "$abi" != abi3 ]; } ||
    fail "$name: its ABI tag is $abi, and its extension is $module"
  "$checkers/twine" check --strict "$file" >"$work/check" 2>&1 || { cat "$work/check"; fail "twine check $name"; }
  "$checkers/check-wheel-contents" "$file" >"$work/check" 2>&1 || { cat "$work/check"; fail "check-wheel-contents $name"; }
  rm -rf "$work/unpack"
  "$checkers/python" -m wheel unpack -d "$work/unpack" "$file" >"$work/check" 2>&1 ||
    { cat "$work/check"; fail "wheel unpack $name (RECORD)"; }
  if [ "$abi" = abi3 ]; then
    "$checkers/abi3audit" --strict "$file" >"$work/check" 2>&1 || { cat "$work/check"; fail "abi3audit $name"; }
    audited[$name]=1 audit="abi3audit passes"
  fi
  [[ $module != *.abi3.so ]] || [ -n "${audited[$name]:-}" ] || fail "$name: an abi3 wheel that abi3audit did not audit"
  echo "$name: twine, check-wheel-contents, wheel unpack pass; $audit" >&2
}

# Tags a wheel as built here (linux_ARCH) with the manylinux tag that
# auditwheel allows it (wheel tags, which first checks that the tags in
# WHEEL are those of the name), and checks that its extension needs the C
# library alone (and, on ARM64, the loader, which holds the stack guard):
# stricter than any manylinux policy, which allows libm, libpthread and
# more; that it is hardened; and what none of the checkers looks at: its
# licence and py.typed. Sets tagged to the tagged wheel's name, in DIST.
tag_wheel() {
  local built=$1 arch=$2 allowed="libc.so.6 " contents module needed tag name needed_file
  [ "$arch" != aarch64 ] || allowed+="ld-linux-aarch64.so.1 "
  name=$(basename "$built")
  [ -f "$built" ] || fail "$built: no such wheel"
  [[ $name == nibhex-*-linux_$arch.whl ]] || fail "$name: not a wheel of nibhex as built for $arch (linux_$arch)"
  wheel_names "$built"
  for needed_file in nibhex/py.typed "$(sed -n 's|/WHEEL$||p' "$work/names")/licenses/LICENSE"; do
    grep -qxF "$needed_file" "$work/names" || fail "$name: no $needed_file"
  done
  contents=$(mktemp -d -p "$work" contents.XXXXXX)
  (cd "$contents" && "$python" -m zipfile -e "$built" .)
  module=$(ls "$contents"/nibhex/_nibhex.*.so)
  needed=$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  [ "$needed" = "$allowed" ] || fail "the $arch extension needs more than the C library: $needed"
  bash scripts/check-hardening.sh "$module" >&2 || fail "the $arch extension is not hardened"
  tag=$(auditwheel_tag "$built")
  rm -rf "$work/tagging"
  mkdir "$work/tagging"
  cp "$built" "$work/tagging/"
  "$checkers/python" -m wheel tags --remove --platform-tag "$tag" "$work/tagging/$name" >"$work/check" 2>&1 ||
    { cat "$work/check" >&2; fail "wheel tags $name"; }
  tagged=${name%-linux_"$arch".whl}-$tag.whl
  [ "$(tail -n 1 "$work/check")" = "$tagged" ] || { cat "$work/check" >&2; fail "wheel tags made no $tagged"; }
  mv "$work/tagging/$tagged" "$dist/"
  check_wheel "$dist/$tagged"
  echo "$tagged: needs ${needed% } alone; hardened; auditwheel allows $tag" >&2
}
# --tag: wheels built elsewhere (in a root of another suite, by
# scripts/debian-root.sh's root_wheels), tagged and checked into DIST.
if [ "$version" = --tag ]; then
  [ $# -gt 2 ] || fail "--tag: no wheel given"
  for built in "${@:3}"; do
    tag_wheel "$(realpath "$built")" "$(table_one targets arch ships=yes tests=native)"
    echo "$tagged: tagged into $dist"
  done
  exit 0
fi
build_root=$3
native=$(realpath "$build_root/$(table_one targets preset ships=yes tests=native)/nibhex")
[ "$(sed -n 's/^version = "\(.*\)"$/\1/p' python/pyproject.toml)" = "$version" ] ||
  fail "python/pyproject.toml's version is not $version"
# The oldest CPython declared is the oldest that a wheel is built and tested
# for (the stable-ABI wheel's): pip on an older one would take the sdist.
[ "$(sed -n 's/^requires-python = ">=\(.*\)"$/\1/p' python/pyproject.toml)" = 3.11 ] ||
  fail "python/pyproject.toml's requires-python is not >=3.11, the oldest CPython that the wheels are tested on"

echo "== python/nibhex-$version.tar.gz (the Python sdist)"
stage=$work/stage
mkdir -p "$stage/library"
git ls-files -z -- python | tar --null -T - -cf - | tar -xf - -C "$stage" --strip-components=1
git ls-files -z -- CMakeLists.txt LICENSE include src cmake | tar --null -T - -cf - | tar -xf - -C "$stage/library"
cp LICENSE "$stage/"
(cd "$stage" && umask 022 && "$python" -c "import sys; from scikit_build_core.build import build_sdist
print(build_sdist(sys.argv[1]))" "$work/sdist") >"$work/log" 2>&1 || { cat "$work/log"; fail "build_sdist"; }
cp "$work/sdist/nibhex-$version.tar.gz" "$dist/"
listing=$(tar -tzf "$dist/nibhex-$version.tar.gz")
grep -qx "nibhex-$version/library/include/nibhex.h" <<<"$listing" || fail "the sdist lacks the library's sources"
"$checkers/twine" check --strict "$dist/nibhex-$version.tar.gz" >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "twine check of the sdist"; }
# Its metadata, which PyPI and pip show, names no stand-in address.
! tar -xOzf "$dist/nibhex-$version.tar.gz" "nibhex-$version/PKG-INFO" | grep -E 'example\.(org|com)' ||
  fail "the sdist's metadata holds a stand-in address"

echo "== the wheels, built from the sdist, x86-64 and ARM64"
mkdir -p "$work/unpacked"
tar -xzf "$dist/nibhex-$version.tar.gz" -C "$work/unpacked"
# Each wheel from the sdist: the version wheel, and the stable ABI's of
# CPython 3.11 on (the first whose stable ABI has the buffer protocol); for
# ARM64 cross-built by Debian's aarch64 compilers, with the target's
# pyconfig.h and sysconfig data (libpython3.N-dev:arm64), from which this
# machine's Python reads the target's ABI tag and platform.
declare -A made
linux_arches=$(table_field targets arch ships=yes system=linux)
for arch in $linux_arches; do
  triplet=$(table_one targets cross arch="$arch" ships=yes)
  triplet=${triplet%-}
  cross=()
  [ -z "$triplet" ] || cross=(_PYTHON_HOST_PLATFORM="linux-$arch"
    _PYTHON_SYSCONFIGDATA_NAME="_sysconfigdata__$triplet"
    SKBUILD_CMAKE_ARGS="-DCMAKE_TOOLCHAIN_FILE=$work/unpacked/nibhex-$version/library/cmake/$triplet.cmake")
  for kind in version abi3; do
    out=$work/wheel-$arch-$kind
    api=()
    [ "$kind" = version ] || api=(--config-settings=wheel.py-api=cp311)
    (cd "$work/unpacked/nibhex-$version" && env "${cross[@]}" "$python" -m pip wheel --no-build-isolation \
      --no-deps --no-index -w "$out" "${api[@]}" .) >"$work/log" 2>&1 || { tail -n 30 "$work/log"; fail "pip wheel $out"; }
    tag_wheel "$(ls "$out"/nibhex-*.whl)" "$arch"
    made[$arch-$kind]=$tagged
  done
  [ -n "${audited[${made[$arch-abi3]}]:-}" ] || fail "${made[$arch-abi3]}: abi3audit did not audit it"
done
host_arch=$(table_one targets arch ships=yes tests=native)
wheel=${made[$host_arch-version]} abi3_wheel=${made[$host_arch-abi3]}

# The wheels that the READMEs name by their files' names are those made here.
named_wheels=$(grep -ho "nibhex-$version-[a-z0-9_-]*\.whl" README.md python/README.md | sort -u)
for named in $named_wheels; do
  [ -f "$dist/$named" ] || fail "a README names $named, which is not made"
done

echo "== pip install, with no network"
head -c 100003 /dev/urandom >"$work/in.bin"
"$native" <"$work/in.bin" >"$work/native.nib"
# pip, given the release's folder, takes the version wheel where there is
# one; the abi3 wheel, installed by name, is checked the same way.
for installed in "$wheel" "$abi3_wheel"; do
  venv=$work/venv-$installed
  "$python" -m venv "$venv"
  from=("$dist/$abi3_wheel")
  [ "$installed" != "$wheel" ] || from=(--find-links "$dist" nibhex)
  "$venv/bin/pip" install --no-index "${from[@]}" >"$work/log" 2>&1 || { cat "$work/log"; fail "pip install ${from[*]}"; }
  grep -qF "$installed" "$work/log" || { cat "$work/log"; fail "pip install ${from[*]} did not take $installed"; }
  "$venv/bin/python" -c "import sys, nibhex; sys.stdout.write(nibhex.encode(open(sys.argv[1], 'rb').read()))" \
    "$work/in.bin" | cmp -s - "$work/native.nib" || fail "$installed, installed, lists other than the program"
  "$venv/bin/python" -m nibhex <"$work/in.bin" | cmp -s - "$work/native.nib" ||
    fail "$installed, installed: python -m nibhex lists other than the program"
  echo "$installed: installed into a fresh venv of $python with --no-index; lists as the program does"
done
# The README's commands for the sdist, as they stand, in a folder that holds
# it, with a home of their own.
awk '/^## Use it from Python/ { section = 1 } section && /^```sh$/ { on = 1; next } on && /^```$/ { exit }
  on { print }' README.md >"$work/sdist.sh"
grep -q "pip install --no-build-isolation --no-index nibhex-$version.tar.gz" "$work/sdist.sh" ||
  fail "the README's sdist commands do not install nibhex-$version.tar.gz"
mkdir -p "$work/sdist-home" "$work/sdist-folder"
cp "$dist/nibhex-$version.tar.gz" "$work/sdist-folder/"
(cd "$work/sdist-folder" && env -i PATH=/usr/bin:/bin HOME="$work/sdist-home" PIP_NO_CACHE_DIR=1 \
  PIP_DISABLE_PIP_VERSION_CHECK=1 bash -euo pipefail "$work/sdist.sh") >"$work/log" 2>&1 ||
  { tail -n 30 "$work/log"; fail "the README's sdist commands"; }
[ "$(tail -n 1 "$work/log")" = "$(printf '\tNIBHEX\t8496')" ] ||
  fail "the README's sdist commands printed: $(tail -n 1 "$work/log" | cat -A)"
"$work/sdist-home/nibhex-venv/bin/python" -m nibhex <"$work/in.bin" | cmp -s - "$work/native.nib" ||
  fail "the sdist, installed, lists other than the program"
echo "python/nibhex-$version.tar.gz: the README's commands (a venv with Debian's scikit-build-core, pip" \
  "install --no-build-isolation --no-index) build it, and it lists as the program does"
# And as pip builds an sdist by default: in an environment of its own, with
# scikit-build-core fetched from PyPI, the newest and the oldest that
# pyproject.toml allows (its lower bound, tried here).
oldest=$(sed -n 's/^requires = \["scikit-build-core>=\([0-9.]*\)"\]$/\1/p' python/pyproject.toml)
[ -n "$oldest" ] || fail "pyproject.toml gives scikit-build-core no lower bound"
for backend in newest "$oldest"; do
  venv=$work/venv-isolated-$backend
  "$python" -m venv "$venv"
  [ "$backend" = newest ] && : >"$work/constraint" || echo "scikit-build-core==$backend" >"$work/constraint"
  PIP_CONSTRAINT=$work/constraint "$venv/bin/pip" install -v "$dist/nibhex-$version.tar.gz" >"$work/log" 2>&1 ||
    { tail -n 30 "$work/log"; fail "pip install of the sdist, isolated, with scikit-build-core $backend (PyPI)"; }
  used=$(sed -n 's/.*\*\*\* scikit-build-core \([^ ]*\) using CMake.*(wheel)$/\1/p' "$work/log")
  [ "$backend" = newest ] || [ "$used" = "$backend" ] || [ "$used" = "$backend.0" ] ||
    fail "the isolated build took scikit-build-core '$used', not $backend"
  "$venv/bin/python" -m nibhex <"$work/in.bin" | cmp -s - "$work/native.nib" ||
    fail "the sdist, built in isolation with scikit-build-core $used, lists other than the program"
  echo "python/nibhex-$version.tar.gz: pip install with build isolation, scikit-build-core $used from PyPI;" \
    "it lists as the program does"
done

# The wheels of each target whose programs run under qemu, installed and
# tested in a root of its architecture (debian-root.sh: root_unpack).
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:?}")
for preset in $(table_field targets preset ships=yes system=linux tests=qemu); do
  arch=$(table_one targets arch preset="$preset")
  debian_arch=$(table_one targets debian preset="$preset")
  echo "== the $arch wheels, installed and tested under qemu in a Debian $suite root for $debian_arch"
  if [ "$(id -u)" != 0 ]; then
    echo "${made[$arch-version]}, ${made[$arch-abi3]}: not tested here: their $debian_arch root needs root (chroot)"
    continue
  fi
  [ -e "/proc/sys/fs/binfmt_misc/qemu-$arch" ] ||
    fail "$arch programs do not run here: run 'sudo bash scripts/install-deps.sh' (binfmt_misc, lost at reboot)"
  foreign=$work/root-$debian_arch
  root_unpack "$suite" "$debian_arch" "$foreign" python3 python3-venv python3-pip \
    python3-pytest python3-hypothesis python3-numpy ca-certificates >"$work/log" 2>&1 ||
    { tail -n 20 "$work/log"; fail "no $debian_arch root of $suite"; }
  foreign_env=(/usr/bin/env -i PATH=/usr/bin HOME=/root LC_ALL=C.UTF-8)
  cp "$build_root/$preset/nibhex" "$foreign/nibhex"
  cp -r tests/python "$foreign/tests"
  cp scripts/test-wheel.sh "$foreign/"
  for tested in "${made[$arch-version]}" "${made[$arch-abi3]}"; do
    cp "$dist/$tested" "$foreign/"
    # (its tests take about 90 s under qemu where they pass)
    summary=$(chroot "$foreign" "${foreign_env[@]}" bash /test-wheel.sh python3 /venv /tests/test_nibhex.py /nibhex \
      "$tested" --no-index "/$tested") || fail "$tested, in the $debian_arch root"
    kernel=$(chroot "$foreign" "${foreign_env[@]}" /venv/bin/python -c 'import nibhex; print(nibhex.kernel)')
    echo "$tested: installed into a venv of Debian's $debian_arch python3 with --no-index; lists with $kernel; $summary"
  done
done
