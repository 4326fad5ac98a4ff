#!/usr/bin/env bash
# The Go package (go/): gofmt; go vet with cgo and without, for amd64 and
# for arm64 (with the cross compiler, so that the cgo side is checked too),
# and of its benchmarks (bench/go);
# staticcheck, pinned in go/tools; the tests with cgo and without, against
# the built program (NIBHEX_PROGRAM, build/release/nibhex unless set); the
# streaming encoder under the race detector; the tests over the system's
# library (-tags nibhex_system, pkg-config) installed from build/release;
# the ARM64 test binary, linked statically, under qemu-aarch64; the fuzz
# test for FUZZTIME (default 20s); the module's zip, and the first program
# of go/README.md run from it and from a go.work, printing what the README
# says it prints.
#
#   bash scripts/go.sh                 the checks (build the release preset first)
#   bash scripts/go.sh zip DIR         the release's nibhex-go-VERSION.zip and .mod, into DIR
#   bash scripts/go.sh trixie [DIR]    the tests with Debian 13's own Go in a minimal
#                                      trixie root (made in DIR or a temporary folder); root
#   bash scripts/go.sh toolchain       the folder of the go that the checks use, or fails
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
fail() { echo "go.sh: $*" >&2; exit 1; }
version=$(sed -n 's/^project(nibhex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt"
tmp=$(mktemp -d)
cleanup() { rm -rf "$tmp"; }
trap cleanup EXIT
# The module needs Go 1.22 or later: the go on PATH if it is one, or else
# else one of Debian's golang-1.N-go (bookworm-backports has 1.23), which
# scripts/install-deps.sh installs where there is no other.
go_for_module() {
  local dir have
  for dir in "$(dirname "$(command -v go 2>/dev/null || echo /nonexistent/go)")" /usr/lib/go-1.*/bin; do
    [ -x "$dir/go" ] || continue
    have=$("$dir/go" env GOVERSION 2>/dev/null | sed -n 's/^go1\.\([0-9]*\).*/\1/p') || have=""
    if [ -n "$have" ] && [ "$have" -ge 22 ]; then
      echo "$dir"
      return 0
    fi
  done
  return 1
}
if [ "${1:-}" = toolchain ]; then
  go_for_module || fail "no Go 1.22 or later: run scripts/install-deps.sh"
  exit 0
fi
go_dir=$(go_for_module) || fail "no Go 1.22 or later: run scripts/install-deps.sh"
export PATH=$go_dir:$PATH
# That toolchain, whatever the module's go.mod says; no VCS stamps. The
# tools' module (staticcheck, the zip writer) asks for a newer Go, which the
# go command then fetches from the module proxy as a module of its own.
export GOTOOLCHAIN=local GOFLAGS=-buildvcs=false
tools() { (cd go/tools && GOTOOLCHAIN=auto "$@"); }

# The module with its links' targets laid in as files, as the release ships
# it; go/tools, a module of its own, stays out.
lay_in() {
  mkdir -p "$1"
  cp -RL go/. "$1"
  rm -rf "$1/tools"
}

# The module's zip, as the Go module proxy serves one, and its go.mod.
module_zip() {
  lay_in "$tmp/module"
  tools go build -o "$tmp/modzip" ./modzip
  "$tmp/modzip" "$tmp/module" nibhex "v$version" "$1/nibhex-go-$version.zip" "$1/nibhex-go-$version.mod"
}

case ${1:-} in
  zip)
    [ -n "${2:-}" ] || fail "usage: bash scripts/go.sh zip DIR"
    mkdir -p "$2"
    module_zip "$2"
    exit 0
    ;;
  trixie)
    [ "$(id -u)" = 0 ] || fail "needs root (debootstrap and chroot)"
    command -v debootstrap >/dev/null || fail "needs debootstrap"
    # shellcheck source=scripts/debian-root.sh
    . scripts/debian-root.sh
    root=${2:-$tmp/root}
    root_make trixie "$root" golang-go g++ pkg-config || fail "no trixie root"
    rm -rf "$root/build/go" && lay_in "$root/build/go"
    root_mount "$root"
    trap 'root_umount "$root" || true; cleanup' EXIT
    # Nothing to download: the module needs nothing but the standard library.
    root_run "$root" sh -ec 'cd /build/go && go version && export GOPROXY=off GOTOOLCHAIN=local GOFLAGS=-buildvcs=false &&
      go vet ./... && go test -count=1 -timeout 300s ./... && CGO_ENABLED=0 go test -count=1 -timeout 300s ./...'
    exit 0
    ;;
  "") ;;
  *) fail "usage: bash scripts/go.sh [zip DIR | trixie [DIR]]" ;;
esac

program=${NIBHEX_PROGRAM:-$PWD/build/release/nibhex}
[ -x "$program" ] || fail "no program at $program: build the release preset first"
export NIBHEX_PROGRAM=$program
arm64=(env GOARCH=arm64 CGO_ENABLED=1 CC=aarch64-linux-gnu-gcc CXX=aarch64-linux-gnu-g++)

echo "== gofmt, go vet, staticcheck"
unformatted=$(gofmt -l go)
[ -z "$unformatted" ] || fail "not gofmt'd: $unformatted"
tools go build -o "$tmp/staticcheck" honnef.co/go/tools/cmd/staticcheck
(
  cd go
  go vet ./...
  CGO_ENABLED=0 go vet ./...
  "${arm64[@]}" go vet ./...
  GOARCH=arm64 CGO_ENABLED=0 go vet ./...
  "$tmp/staticcheck" ./...
  CGO_ENABLED=0 "$tmp/staticcheck" ./...
)
(cd bench/go && go vet ./...)

echo "== tests: cgo, without cgo, race detector"
(
  cd go
  go test -count=1 -timeout 120s ./...
  CGO_ENABLED=0 go test -count=1 -timeout 120s ./...
  go test -count=1 -timeout 300s -race -run 'Encoder|Concurrent' .
)

echo "== tests over the system's library (nibhex_system)"
# Installed into a folder of a fixed name: the go command caches cgo's
# pkg-config flags with the package, and a folder that moves each run would
# leave the cached link pointing at the last one.
prefix=$PWD/build/go-system
rm -rf "$prefix"
cmake --install build/release --prefix "$prefix" >/dev/null
pc=$(find "$prefix" -name nibhex.pc -print -quit)
[ -n "$pc" ] || fail "the release's install has no nibhex.pc"
libdir=${pc%/pkgconfig/nibhex.pc}
(
  cd go
  export PKG_CONFIG_PATH=$libdir/pkgconfig LD_LIBRARY_PATH=$libdir
  go test -c -tags nibhex_system -o "$tmp/system.test" .
  # The library that it runs is the installed one, not the sources' copy.
  ldd "$tmp/system.test" | grep -q "libnibhex\.so.* $libdir/" || fail "the nibhex_system tests do not link $libdir's libnibhex"
  "$tmp/system.test" -test.count=1 -test.timeout=120s
)

echo "== ARM64 tests under qemu-aarch64 (a static binary)"
(cd go && "${arm64[@]}" go test -c -o "$tmp/arm64.test" -ldflags '-linkmode external -extldflags -static' .)
(cd go && timeout 300 qemu-aarch64-static "$tmp/arm64.test" -test.count=1 -test.timeout=240s)

echo "== fuzzing for ${FUZZTIME:-20s}"
(cd go && go test -run '^$' -fuzz '^FuzzSameBytes$' -fuzztime "${FUZZTIME:-20s}" -timeout 600s .)

echo "== the first program of go/README.md, from the module's zip and from a go.work"
module_zip "$tmp"
want=$(awk '/^```text$/ { on = 1; next } /^```$/ { on = 0 } on' go/README.md)
[ -n "$want" ] || fail "go/README.md shows no output of its first program"
for way in zip work; do
  dir=$tmp/first-$way
  mkdir -p "$dir"
  awk '/^```go$/ { on = 1; next } /^```$/ { on = 0 } on' go/README.md >"$dir/main.go"
  [ -s "$dir/main.go" ] || fail "go/README.md has no first program"
  (
    cd "$dir"
    go mod init hello >/dev/null 2>&1
    if [ "$way" = zip ]; then
      unzip -q "$tmp/nibhex-go-$version.zip"
      go mod edit -require="nibhex@v$version" -replace="nibhex=./nibhex@v$version"
    else
      go work init . "$OLDPWD/go"
    fi
    GOPROXY=off go run . >"$dir/out"
  )
  [ "$(tr -d '\r' <"$dir/out")" = "$want" ] || fail "the first program ($way) printed: $(cat -A "$dir/out")"
  [ "$(grep -c $'\r$' "$dir/out")" = 2 ] || fail "the first program's CRLF listing ($way) has no CR LF"
done
echo "go.sh: all passed"
