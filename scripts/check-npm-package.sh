#!/usr/bin/env bash
# Checks the npm package as its users get it: its files, and its Node.js
# addon's machine, libraries and C library symbol versions (glibc 2.17 at
# most, so that it loads on every glibc system that Node.js 18 runs on);
# publint (strict: warnings fail too) and attw (ES module only) on the
# tarball; then, installed by name
# into an empty project, a program that uses every export type-checks
# against its declarations (tsc --noEmit, strict) under TypeScript 5.6 and
# the latest, so do the TypeScript examples of its README, and
# `import ... from 'nibhex'` lists under the machine's Node.js and each
# Node.js that tests/browser pins, with the addon and with NIBHEX_PORTABLE=1,
# whose tools are used as locked.
#   bash scripts/check-npm-package.sh dist/nibhex-<version>.tgz
set -euo pipefail
shopt -s inherit_errexit
tgz=$(realpath "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
tools=$top/tests/browser/node_modules
for tool in publint/src/cli.js @arethetypeswrong/cli/dist/index.js typescript/bin/tsc typescript-5.6/bin/tsc \
  @types/node/package.json; do
  [ -f "$tools/$tool" ] || { echo "check-npm-package: $tools/$tool is missing: run npm ci in tests/browser" >&2; exit 1; }
done
fail() { echo "check-npm-package: $*" >&2; exit 1; }
# The machine's Node.js and each node-N that tests/browser pins.
pinned=$(node "$top/tests/browser/pinned-nodes.mjs" list)
nodes=(node)
while IFS=$'\t' read -r _ run; do
  [ -x "$run" ] || fail "$run is missing: run npm ci in tests/browser"
  nodes+=("$run")
done <<<"$pinned"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The files, all of them and no others.
want_files='LICENSE README.md index.d.ts index.js nibhex.mjs nibhex.wasm node.js package.json
prebuilds/linux-x64/nibhex.node run.mjs'
files=$(tar -tzf "$tgz" | sed 's|^package/||' | LC_ALL=C sort | tr '\n' ' ')
[ "$files" = "$(tr '\n' ' ' <<<"$want_files")" ] || fail "$tgz holds $files, not $want_files"
echo "the files: $(wc -w <<<"$files"), as listed"

# The addon: an x86-64 shared object that needs the C library alone (no C++
# runtime), at glibc 2.17 or older, and leaves only Node-API's functions
# and the C library's for the loader to find.
mkdir "$work/unpacked"
tar -xzf "$tgz" -C "$work/unpacked"
addon=$work/unpacked/package/prebuilds/linux-x64/nibhex.node
readelf -h "$addon" | grep -Eq 'Machine: +Advanced Micro Devices X86-64' || fail "the addon is not for x86-64"
needed=$(readelf -dW "$addon" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
[ "$needed" = "libc.so.6 " ] || fail "the addon needs $needed, not libc.so.6 alone"
newest=$(readelf -VW "$addon" | sed -n 's/.*Name: GLIBC_\([0-9.]*\).*/\1/p' | sort -V | tail -n 1)
[ -n "$newest" ] || fail "the addon names no glibc version"
[ "$(printf '%s\n' "$newest" 2.17 | sort -V | tail -n 1)" = 2.17 ] || fail "the addon needs glibc $newest, past 2.17"
foreign=$(readelf --dyn-syms -W "$addon" | awk '$7 == "UND" && $8 != "" { print $8 }' |
  grep -Ev '^(napi_|node_api_)|@GLIBC_|^(_ITM_|__gmon_start__|_ITM_registerTMCloneTable)' || true)
[ -z "$foreign" ] || fail "the addon leaves to the loader symbols of neither Node-API nor glibc: $foreign"
echo "the addon: x86-64, needs libc.so.6 alone, glibc $newest at most"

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
        avx512vbmi | avx512bw | avx2 | sse2) ;;
        *) fail "import from 'nibhex' under $run: $kernel lists, not the addon" ;;
      esac
    fi
    echo "import from 'nibhex' under Node.js $version ($run)${portable:+, NIBHEX_PORTABLE=1}: $kernel lists"
  done
  [ "$i" = 0 ] || ran+=("$version")
done
node "$top/tests/browser/pinned-nodes.mjs" ran "${ran[@]}" || fail "the import was not tried under each pinned Node.js"
