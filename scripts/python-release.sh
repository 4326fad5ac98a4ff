#!/usr/bin/env bash
# The Python package's release artifacts, into DIST: its sdist,
# nibhex-python-<version>.tar.gz (the python/ folder with the library's
# sources in library/, as scikit-build-core's build_sdist makes it), and an
# x86-64 Linux wheel built from that sdist, tagged manylinux_2_N after the
# newest glibc symbol version that its extension needs. Both are checked: the
# wheel installs with pip into a fresh venv of Debian's python3 with no
# network and lists as the program does (python -m nibhex too); the sdist
# installs with pip --no-build-isolation. scripts/release.sh runs this.
#   bash scripts/python-release.sh <dist> <version> <native nibhex>
set -euo pipefail
cd "$(dirname "$0")/.."
dist=$(realpath "$1")
version=$2
native=$(realpath "$3")
python=/usr/bin/python3
fail() { echo "python release check failed: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1
[ "$(sed -n 's/^version = "\(.*\)"$/\1/p' python/pyproject.toml)" = "$version" ] ||
  fail "python/pyproject.toml's version is not $version"

echo "== nibhex-python-$version.tar.gz (the Python sdist)"
stage=$work/stage
mkdir -p "$stage/library"
git ls-files -z -- python | tar --null -T - -cf - | tar -xf - -C "$stage" --strip-components=1
git ls-files -z -- CMakeLists.txt LICENSE include src cmake | tar --null -T - -cf - | tar -xf - -C "$stage/library"
cp LICENSE "$stage/"
(cd "$stage" && umask 022 && "$python" -c "import sys; from scikit_build_core.build import build_sdist
print(build_sdist(sys.argv[1]))" "$work/sdist") >"$work/log" 2>&1 || { cat "$work/log"; fail "build_sdist"; }
cp "$work/sdist/nibhex-$version.tar.gz" "$dist/nibhex-python-$version.tar.gz"
listing=$(tar -tzf "$dist/nibhex-python-$version.tar.gz")
grep -qx "nibhex-$version/library/include/nibhex.h" <<<"$listing" || fail "the sdist lacks the library's sources"

echo "== the wheel, built from the sdist"
mkdir -p "$work/unpacked"
tar -xzf "$dist/nibhex-python-$version.tar.gz" -C "$work/unpacked"
(cd "$work/unpacked/nibhex-$version" &&
  "$python" -m pip wheel --no-build-isolation --no-deps --no-index -w "$work/wheel" .) >"$work/log" 2>&1 ||
  { tail -n 30 "$work/log"; fail "pip wheel"; }
built=$(ls "$work/wheel"/nibhex-"$version"-*-linux_x86_64.whl)
mkdir "$work/contents"
(cd "$work/contents" && "$python" -m zipfile -e "$built" .)
module=$(ls "$work/contents"/nibhex/_nibhex.*.so)
# Only the C library, and its newest symbol version sets the tag; pip knows
# no manylinux tag older than 2_5 on x86-64.
needed=$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
[ "$needed" = "libc.so.6 " ] || fail "the extension needs more than the C library: $needed"
newest=$(objdump -T "$module" | grep -o 'GLIBC_2\.[0-9]*' | sed 's/GLIBC_2\.//' | sort -n | tail -n 1)
minor=$((newest > 5 ? newest : 5))
tag=manylinux_2_${minor}_x86_64
wheel=$(basename "${built/linux_x86_64/$tag}")
"$python" - "$built" "$dist/$wheel" "$tag" <<'PYTHON'
# The same wheel with its platform tag in its name and in WHEEL, the RECORD
# line of WHEEL renewed; every other entry as it was, in its order and time.
import base64, hashlib, sys, zipfile
source, target, tag = sys.argv[1:]
with zipfile.ZipFile(source) as old, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as new:
    names = old.namelist()
    wheel_name = next(n for n in names if n.endswith(".dist-info/WHEEL"))
    record_name = next(n for n in names if n.endswith(".dist-info/RECORD"))
    wheel = old.read(wheel_name).decode().replace("-linux_x86_64\n", f"-{tag}\n")
    digest = base64.urlsafe_b64encode(hashlib.sha256(wheel.encode()).digest()).rstrip(b"=").decode()
    record = "".join(f"{wheel_name},sha256={digest},{len(wheel.encode())}\n" if line.startswith(wheel_name + ",")
                     else line + "\n" for line in old.read(record_name).decode().splitlines())
    for info in old.infolist():
        data = {wheel_name: wheel.encode(), record_name: record.encode()}.get(info.filename, old.read(info))
        new.writestr(info, data, compress_type=zipfile.ZIP_DEFLATED)
PYTHON
bash scripts/check-hardening.sh "$module" || fail "the wheel's extension is not hardened"
echo "$wheel: needs libc.so.6 alone, its newest symbol GLIBC_2.$newest; hardened"

echo "== pip install, with no network"
"$python" -m venv "$work/venv"
"$work/venv/bin/pip" install --no-index "$dist/$wheel" >"$work/log" 2>&1 || { cat "$work/log"; fail "pip install $wheel"; }
head -c 100003 /dev/urandom >"$work/in.bin"
"$native" <"$work/in.bin" >"$work/native.nib"
"$work/venv/bin/python" -c "import sys, nibhex; sys.stdout.write(nibhex.encode(open(sys.argv[1], 'rb').read()))" \
  "$work/in.bin" | cmp -s - "$work/native.nib" || fail "the installed wheel lists other than the program"
"$work/venv/bin/python" -m nibhex <"$work/in.bin" | cmp -s - "$work/native.nib" ||
  fail "the installed wheel's python -m nibhex lists other than the program"
echo "$wheel: installed into a fresh venv of $python with --no-index; lists as the program does"
"$python" -m venv --system-site-packages "$work/venv-sdist"
(cd "$work" && "$work/venv-sdist/bin/pip" install --no-build-isolation --no-index "$dist/nibhex-python-$version.tar.gz") \
  >"$work/log" 2>&1 || { tail -n 30 "$work/log"; fail "pip install --no-build-isolation of the sdist"; }
"$work/venv-sdist/bin/python" -m nibhex <"$work/in.bin" | cmp -s - "$work/native.nib" ||
  fail "the sdist, installed, lists other than the program"
echo "nibhex-python-$version.tar.gz: pip install --no-build-isolation --no-index builds it, and it lists as the program does"
