# shellcheck shell=bash
# What a release holds, one line for each target, Debian suite and other
# part, and the verbs that the build, pack, lint and test scripts share.
# Sourced (bash), never run: adding a target, a suite or a part is adding
# its line here.

# The targets: each CMake preset that the test command builds and tests, in
# the order it does, with
#   ships    whether the release holds its build (yes) or it is for tests alone
#   system   linux, windows or wasi
#   arch     the architecture as GNU, uname and RPM name it (x64, x86 for
#            the Windows builds, as their ZIPs and check-hardening.sh say)
#   debian   the architecture as Debian names it, or - where no .deb is made
#   machine  the machine as readelf -h (ELF) or objdump -f (PE) names it
#   cross    the prefix of its cross tools (strip, nm, objdump), - for none
#   tests    how its tests run: native, qemu (user mode), wine or node
#   lint     whether static analysis reads its compile database (tidy) or not (-)
#   node     the Node.js platform whose addon the npm package carries, built
#            for this target's machine inside the wasm32-wasi build
#            (CMakeLists.txt reads this column), or - for none
release_targets=(
  # preset     ships system  arch    debian machine    cross               tests  lint node
  "release     yes   linux   x86_64  amd64  X86-64     -                   native tidy linux-x64"
  "sanitize    no    linux   x86_64  amd64  X86-64     -                   native -    -"
  "linux-arm64 yes   linux   aarch64 arm64  AArch64    aarch64-linux-gnu-  qemu   tidy linux-arm64"
  "windows-x64 yes   windows x64     -      pei-x86-64 x86_64-w64-mingw32- wine   -    -"
  "windows-x86 yes   windows x86     -      pei-i386   i686-w64-mingw32-   wine   -    -"
  "wasm32-wasi yes   wasi    wasm32  -      -          -                   node   tidy -"
)

# The Debian suites whose minimal roots the release is built and tested in
# (scripts/check-suite.sh), with
#   backports  the suite whose packages this one needs beside its own
#              (scikit-build-core, a qemu that starts Wine fast enough, Go),
#              or - for none
#   debs       whether the release holds its Debian packages (yes: a stable
#              suite) or its root runs the native tests alone (no)
# Each suite's CPythons are those it supports (its py3versions): the release
# holds a wheel of each, built in its root, and the stable ABI's from this
# machine's (scripts/python-release.sh). The machine itself is to be one of
# the suites whose packages the release holds (scripts/install-deps.sh).
release_suites=(
  # suite  backports           debs
  "bookworm bookworm-backports yes"
  "trixie   -                  yes"
  "sid      -                  no"
)

# The packages for each language's own installer, made from the targets'
# builds by scripts/release.sh's verb package_<name>, in the table's order,
# with
#   roots    whether the Debian suites' roots take what it makes (the Python
#            sdist and wheel, from which they build their CPythons' wheels):
#            they start once the last such package is made
#   dist     what it adds to the release's folder (VERSION is the version)
release_packages=(
  # package roots dist
  "python   yes   python/"
  "npm      no    nibhex-VERSION.tgz"
  "web      no    nibhex-VERSION-web.zip"
  "crates   no    nibhex-sys-VERSION.crate,nibhex-VERSION.crate"
  "go       no    nibhex-go-VERSION.zip"
)

# table_field TABLE FIELD [FIELD=VALUE | FIELD!=VALUE...]: FIELD of each line
# of TABLE (targets, suites or packages) that matches every condition, one a line, in
# the table's order; - is printed as an empty line.
table_field() {
  local table=$1 field=$2 line condition name want
  local -A row
  local -a names lines
  shift 2
  case $table in
    targets) names=(preset ships system arch debian machine cross tests lint node) lines=("${release_targets[@]}") ;;
    suites) names=(suite backports debs) lines=("${release_suites[@]}") ;;
    packages) names=(package roots dist) lines=("${release_packages[@]}") ;;
    *) echo "table_field: no table $table" >&2; return 1 ;;
  esac
  for line in "${lines[@]}"; do
    local -a values
    read -ra values <<<"$line"
    [ "${#values[@]}" = "${#names[@]}" ] || { echo "table_field: a $table line of ${#values[@]} fields: $line" >&2; return 1; }
    for name in "${!names[@]}"; do row[${names[$name]}]=${values[$name]}; done
    [ -n "${row[$field]+set}" ] || { echo "table_field: $table have no field $field" >&2; return 1; }
    for condition in "$@"; do
      if [[ $condition == *!=* ]]; then
        name=${condition%%!=*} want=${condition#*!=}
        [ "${row[$name]?}" != "$want" ] || continue 2
      else
        name=${condition%%=*} want=${condition#*=}
        [ "${row[$name]?}" = "$want" ] || continue 2
      fi
    done
    if [ "${row[$field]}" = - ]; then echo; else echo "${row[$field]}"; fi
  done
}

# table_one TABLE FIELD CONDITION...: FIELD of the one line that the
# conditions select; fails, naming them, where they select none or several.
table_one() {
  local found
  # (each line marked, so that an empty field still counts as a line)
  found=$(table_field "$@" | sed 's/^/=/') || return 1
  [ -n "$found" ] || { echo "table_one: no $1 line where ${*:3}" >&2; return 1; }
  [ "$(wc -l <<<"$found")" = 1 ] || { echo "table_one: several $1 lines where ${*:3}" >&2; return 1; }
  echo "${found#=}"
}

# lists_hi COMMAND...: that COMMAND, given "Hi" and a line end, lists it as
# nibhex does: the smoke check of an installed or unpacked program.
lists_hi() {
  local got
  got=$(printf 'Hi\n' | "$@") || return 1
  [ "$got" = $'\tNIBHEX\t8496A0' ] || { echo "$* listed 'Hi' as '$got'" >&2; return 1; }
}
