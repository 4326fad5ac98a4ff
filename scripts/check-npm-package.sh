#!/usr/bin/env bash
# Checks the npm package as its users get it: its files, and its Node.js
# addons' machines, libraries and C library symbol versions (glibc 2.17 at
# most, so that they load on every glibc system that Node.js 18 runs on) and
# hardening (scripts/check-hardening.sh);
# publint (strict: warnings fail too) and attw (ES module only) on the
# tarball; then, installed by name
# into an empty project, a program that uses every export type-checks
# against its declarations (tsc --noEmit, strict) under TypeScript 5.6 and
# the latest, so do the TypeScript examples of its README, and
# `import ... from 'nibhex'` lists under the machine's Node.js and each
# Node.js that tests/browser pins, with the addon and with NIBHEX_PORTABLE=1,
# whose tools are used as locked.
# Last, the ARM64 addon in a Debian ARM64 root of this machine's suite under
# qemu (root, for chroot): the library's tests under Debian's own arm64
# Node.js, with the addon and with NIBHEX_PORTABLE=1, against PROGRAM, the
# release's static x86-64 nibhex (which runs in the root as it is).
#   bash scripts/check-npm-package.sh dist/nibhex-<version>.tgz PROGRAM
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C  # readelf's and objdump's words, whatever the caller's language
[ $# = 2 ] || { echo "usage: check-npm-package.sh nibhex-<version>.tgz PROGRAM" >&2; exit 2; }
tgz=$(realpath "$1")
program=$(realpath "$2")
top=$(cd "$(dirname "$0")/.." && pwd)
tools=$top/tests/browser/node_modules
for tool in publint/src/cli.js @arethetypeswrong/cli/dist/index.js typescript/bin/tsc typescript-5.6/bin/tsc \
  @types/node/package.json; do
  [ -f "$tools/$tool" ] || { echo "check-npm-package: $tools/$tool is missing: run npm ci in tests/browser" >&2; exit 1; }
done
fail() { echo "check-npm-package: $*" >&2; exit 1; }
# shellcheck source=scripts/release-table.sh
. "$top/scripts/release-table.sh"
# The machine's Node.js and each node-N that tests/browser pins.
pinned=$(node "$top/tests/browser/pinned-nodes.mjs" list)
nodes=(node)
while IFS=$'\t' read -r _ run; do
  [ -x "$run" ] || fail "$run is missing: run npm ci in tests/browser"
  nodes+=("$run")
done <<<"$pinned"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The files, all of them and no others: an addon for each target of the
# release's table that names a Node.js platform.
platforms=$(table_field targets node node!=- | sed '/^$/d')
[ -n "$platforms" ] || fail "the release's table names no Node.js platform for an addon"
want_files=$({
  printf '%s\n' LICENSE README.md index.d.ts index.js nibhex.mjs nibhex.wasm node.js package.json run.mjs
  sed 's|.*|prebuilds/&/nibhex.node|' <<<"$platforms"
} | LC_ALL=C sort | tr '\n' ' ')
files=$(tar -tzf "$tgz" | sed 's|^package/||' | LC_ALL=C sort | tr '\n' ' ')
[ "$files" = "$want_files" ] || fail "$tgz holds $files, not $want_files"
echo "the files: $(wc -w <<<"$files"), as listed"

# Each addon: a shared object for its machine that needs the C library alone
# (no C++ runtime; on ARM64 the loader too, which holds the stack
# protector's guard), at glibc 2.17 or older, and leaves only Node-API's
# functions and the C library's for the loader to find.
mkdir "$work/unpacked"
tar -xzf "$tgz" -C "$work/unpacked"
for platform in $platforms; do
  machine=$(table_one targets machine node="$platform")
  libraries='libc.so.6 '
  [ "$machine" != AArch64 ] || libraries+='ld-linux-aarch64.so.1 '
  addon=$work/unpacked/package/prebuilds/$platform/nibhex.node
  readelf -h "$addon" | grep -Eq "Machine: +(.* )?$machine\$" || fail "the $platform addon is not for $machine"
  needed=$(readelf -dW "$addon" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  [ "$needed" = "$libraries" ] || fail "the $platform addon needs $needed, not $libraries"
  newest=$(readelf -VW "$addon" | sed -n 's/.*Name: GLIBC_\([0-9.]*\).*/\1/p' | sort -V | tail -n 1)
  [ -n "$newest" ] || fail "the $platform addon names no glibc version"
  [ "$(printf '%s\n' "$newest" 2.17 | sort -V | tail -n 1)" = 2.17 ] ||
    fail "the $platform addon needs glibc $newest, past 2.17"
  foreign=$(readelf --dyn-syms -W "$addon" | awk '$7 == "UND" && $8 != "" { print $8 }' |
    grep -Ev '^(napi_|node_api_)|@GLIBC_|^(_ITM_deregisterTMCloneTable|_ITM_registerTMCloneTable|__gmon_start__)$' ||
    true)
  [ -z "$foreign" ] || fail "the $platform addon leaves to the loader symbols of neither Node-API nor glibc: $foreign"
  bash "$top/scripts/check-hardening.sh" "$addon" >/dev/null ||
    fail "the $platform addon lacks the hardening of the program's other binaries"
  echo "the $platform addon: $machine, needs ${needed% }, glibc $newest at most, hardened"
done

node "$tools/publint/src/cli.js" run "$tgz" --strict || fail "publint finds fault with $tgz"
node "$tools/@arethetypeswrong/cli/dist/index.js" "$tgz" --profile esm-only --no-color >/dev/null ||
  { node "$tools/@arethetypeswrong/cli/dist/index.js" "$tgz" --profile esm-only --no-color; fail "attw finds fault with $tgz"; }
echo "publint and attw: no problems"

printf '{ "name": "consumer", "private": true, "type": "module" }\n' >"$work/package.json"
(cd "$work" && npm install --no-audit --no-fund --silent --offline "$tgz")
mkdir -p "$work/node_modules/@types"
ln -s "$tools/@types/node" "$work/node_modules/@types/node"

# tsconfig <types> <file>: strict, with the DOM library on, as a new project
# has it; typecheck <tsc> then checks the project against it. (Apart, so that
# writing the file is not a step of a command whose failure is expected.)
tsconfig() {
  cat >"$work/tsconfig.json" <<JSON
{
  "compilerOptions": {
    "strict": true, "noEmit": true, "module": "nodenext", "moduleResolution": "nodenext",
    "target": "es2022", "lib": ["es2022", "dom"], "types": [$1]
  },
  "files": ["$2"]
}
JSON
}
typecheck() { (cd "$work" && node "$tools/$1" -p .); }

# A program that uses every export, with every kind of bytes, under the
# TypeScript versions before and after typed arrays became generic (5.7).
cp "$top/tests/library/consumer.ts" "$work/"
for tsc in typescript-5.6/bin/tsc typescript/bin/tsc; do
  version=$(node "$tools/$tsc" --version)
  tsconfig "" consumer.ts
  typecheck "$tsc" || fail "consumer.ts does not type-check against $tgz under $version"
  echo "$version, strict: a program that uses every export type-checks"
done

# The README's TypeScript examples, as the package carries them, with Node.js's types.
awk '/^```ts$/ { n++; keep = 1; next } /^```$/ { keep = 0 } keep { print > (dir "/readme-" n ".ts") }' \
  dir="$work" "$work/node_modules/nibhex/README.md"
examples=("$work"/readme-*.ts)
[ -f "${examples[0]}" ] || fail "the README has no TypeScript example"
for example in "${examples[@]}"; do
  name=$(basename "$example")
  tsconfig '"node"' "$name"
  typecheck typescript/bin/tsc || fail "the README's TypeScript example $name does not type-check"
done
echo "the README's TypeScript examples type-check (${#examples[@]})"

# Each run says which Node.js it was: the versions that listed, not the
# programs meant to, must be the pinned ones; and which kernel listed: the C
# library's, through the addon, unless NIBHEX_PORTABLE=1 keeps it out.
ran=()
for i in "${!nodes[@]}"; do
  run=${nodes[$i]}
  for portable in '' 1; do
    out=$(cd "$work" && NIBHEX_PORTABLE=$portable "$run" --input-type=module -e "
      import { nibhex, nibhexKernel, NibhexEncoderStream } from 'nibhex';
      const stream = new Blob([new Uint8Array([0x48, 0x69])]).stream().pipeThrough(new NibhexEncoderStream());
      const piped = await new Response(stream).text();
      process.stdout.write(process.version + '\\n' + nibhexKernel() + '\\n' +
        JSON.stringify([nibhex(new Uint8Array([0x48, 0x69])), piped]));" 2>&1) ||
      true
    version=${out%%$'\n'*}
    rest=${out#*$'\n'}
    kernel=${rest%%$'\n'*}
    [ "${rest#*$'\n'}" = '["\tNIBHEX\t8496\n","\tNIBHEX\t8496\n"]' ] || fail "import from 'nibhex' under $run: $out"
    if [ -n "$portable" ]; then
      [ "$kernel" = simd128 ] || fail "import from 'nibhex' under $run, NIBHEX_PORTABLE=1: $kernel lists, not simd128"
    else
      case $kernel in
        avx512vbmi | avx512bw | avx2blocks | avx2 | sse2) ;;
        *) fail "import from 'nibhex' under $run: $kernel lists, not the addon" ;;
      esac
    fi
    echo "import from 'nibhex' under Node.js $version ($run)${portable:+, NIBHEX_PORTABLE=1}: $kernel lists"
  done
  [ "$i" = 0 ] || ran+=("$version")
done
node "$top/tests/browser/pinned-nodes.mjs" ran "${ran[@]}" || fail "the import was not tried under each pinned Node.js"

# ARM64: Debian's own arm64 Node.js of this machine's suite, unpacked into a
# root (running the packages' scripts under qemu would take minutes), with
# the package as installed and the library's tests.
# (A build run as another user, as the release's second build is, leaves
# them to the first, as it leaves the ARM64 wheels' tests.)
if [ "$(id -u)" != 0 ]; then
  echo "the linux-arm64 addon: not tested here: its arm64 root needs root (chroot)"
  exit 0
fi
[ -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ] ||
  fail "ARM64 programs do not run here: run 'sudo bash scripts/install-deps.sh' (binfmt_misc, lost at reboot)"
file -b "$program" | grep -qE 'static-pie linked|statically linked' || fail "$program is not a static program"
# shellcheck source=/dev/null
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:?}")
debs=$work/arm64-debs
arm64=$work/arm64-root
# shellcheck source=scripts/debian-root.sh
. "$top/scripts/debian-root.sh"
debootstrap --download-only --arch=arm64 --variant=minbase --include=nodejs \
  "$suite" "$debs" "$(debian_mirror)" >"$work/log" 2>&1 ||
  { tail -n 20 "$work/log"; fail "the ARM64 packages could not be fetched"; }
mkdir -p "$arm64/usr/bin" "$arm64/usr/sbin" "$arm64/usr/lib" "$arm64/tmp" "$arm64/src/tests" "$arm64/src/js"
chmod 1777 "$arm64/tmp"
for folder in bin sbin lib; do ln -s "usr/$folder" "$arm64/$folder"; done
for deb in "$debs"/var/cache/apt/archives/*.deb; do
  dpkg-deb --fsys-tarfile "$deb" | tar -x --keep-directory-symlink -C "$arm64"
done
mknod -m 666 "$arm64/dev/null" c 1 3
mknod -m 666 "$arm64/dev/urandom" c 1 9
cp -r "$work/unpacked/package" "$arm64/npm"
# The tests, and the READMEs whose examples they run, where they find them.
cp -r "$top/tests/library" "$arm64/src/tests/library"
cp "$top/README.md" "$arm64/src/"
cp "$top/js/README.md" "$arm64/src/js/"
cp "$program" "$arm64/nibhex"
in_arm64() { timeout 900 chroot "$arm64" /usr/bin/env -i PATH=/usr/bin HOME=/root LC_ALL=C.UTF-8 \
  NIBHEX_NPM_DIR=/npm NIBHEX_NATIVE=/nibhex "$@"; }
arm64_node=$(in_arm64 node -p 'process.arch + " Node.js " + process.version')
[ "${arm64_node%% *}" = arm64 ] || fail "the ARM64 root's node is $arm64_node"
for way in native:'' wasm:1; do
  IFS=: read -r encoder portable <<<"$way"
  in_arm64 NIBHEX_ENCODER="$encoder" NIBHEX_PORTABLE="$portable" node --test /src/tests/library/library.test.mjs \
    >"$work/log" 2>&1 || { tail -n 60 "$work/log"; fail "the library's tests fail on $arm64_node ($encoder)"; }
done
for test in fallback readme; do
  in_arm64 node --test "/src/tests/library/$test.test.mjs" >"$work/log" 2>&1 ||
    { tail -n 60 "$work/log"; fail "tests/library/$test.test.mjs fails on $arm64_node"; }
done
kernel=$(cd "$arm64" && in_arm64 node --input-type=module -e \
  "import('/npm/node.js').then((lib) => console.log(lib.nibhexKernel()))")
[ "$kernel" = neon ] || fail "the package lists with $kernel on $arm64_node, not the addon's neon"
echo "$arm64_node, Debian $suite's, under qemu: the library's tests pass with the addon ($kernel) and without;" \
  "it falls back where the addon does not load; the README's examples run"
