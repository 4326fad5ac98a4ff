#!/usr/bin/env bash
# Checks the npm package as its users get it: publint (strict: warnings
# fail too) and attw (ES module only) on the tarball; then, installed by name
# into an empty project, a program that uses every export type-checks
# against its declarations (tsc --noEmit, strict) under TypeScript 5.6 and
# the latest, so do the TypeScript examples of its README, and
# `import ... from 'nibhex'` lists under the machine's Node.js and each
# Node.js that tests/browser pins, whose tools are used as locked.
#   bash scripts/check-npm-package.sh dist/nibhex-<version>.tgz
set -euo pipefail
tgz=$(realpath "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
tools=$top/tests/browser/node_modules
for tool in publint/src/cli.js @arethetypeswrong/cli/dist/index.js typescript/bin/tsc typescript-5.6/bin/tsc \
  @types/node/package.json; do
  [ -f "$tools/$tool" ] || { echo "check-npm-package: $tools/$tool is missing: run npm ci in tests/browser" >&2; exit 1; }
done
# The machine's Node.js and each node-N that tests/browser pins.
nodes=(node)
for pinned in $(sed -n 's/^ *"\(node-[0-9]*\)": .*/\1/p' "$top/tests/browser/package.json"); do
  nodes+=("$tools/$pinned/bin/node")
done
for run in "${nodes[@]:1}"; do
  [ -x "$run" ] || { echo "check-npm-package: $run is missing: run npm ci in tests/browser" >&2; exit 1; }
done
fail() { echo "check-npm-package: $*" >&2; exit 1; }

node "$tools/publint/src/cli.js" run "$tgz" --strict || fail "publint finds fault with $tgz"
node "$tools/@arethetypeswrong/cli/dist/index.js" "$tgz" --profile esm-only --no-color >/dev/null ||
  { node "$tools/@arethetypeswrong/cli/dist/index.js" "$tgz" --profile esm-only --no-color; fail "attw finds fault with $tgz"; }
echo "publint and attw: no problems"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '{ "name": "consumer", "private": true, "type": "module" }\n' >"$work/package.json"
(cd "$work" && npm install --no-audit --no-fund --silent --offline "$tgz")
mkdir -p "$work/node_modules/@types"
ln -s "$tools/@types/node" "$work/node_modules/@types/node"

# typecheck <tsc> <types> <file>: strict, with the DOM library on, as a new
# project has it.
typecheck() {
  cat >"$work/tsconfig.json" <<JSON
{
  "compilerOptions": {
    "strict": true, "noEmit": true, "module": "nodenext", "moduleResolution": "nodenext",
    "target": "es2022", "lib": ["es2022", "dom"], "types": [$2]
  },
  "files": ["$3"]
}
JSON
  (cd "$work" && node "$tools/$1" -p .)
}

# A program that uses every export, with every kind of bytes, under the
# TypeScript versions before and after typed arrays became generic (5.7).
cp "$top/tests/library/consumer.ts" "$work/"
for tsc in typescript-5.6/bin/tsc typescript/bin/tsc; do
  version=$(node "$tools/$tsc" --version)
  typecheck "$tsc" "" consumer.ts || fail "consumer.ts does not type-check against $tgz under $version"
  echo "$version, strict: a program that uses every export type-checks"
done

# The README's TypeScript examples, as the package carries them, with Node.js's types.
awk '/^```ts$/ { n++; keep = 1; next } /^```$/ { keep = 0 } keep { print > (dir "/readme-" n ".ts") }' \
  dir="$work" "$work/node_modules/nibhex/README.md"
examples=("$work"/readme-*.ts)
[ -f "${examples[0]}" ] || fail "the README has no TypeScript example"
for example in "${examples[@]}"; do
  typecheck typescript/bin/tsc '"node"' "$(basename "$example")" ||
    fail "the README's TypeScript example $(basename "$example") does not type-check"
done
echo "the README's TypeScript examples type-check (${#examples[@]})"

for run in "${nodes[@]}"; do
  out=$(cd "$work" && "$run" --input-type=module -e "
    import { nibhex, NibhexEncoderStream } from 'nibhex';
    const stream = new Blob([new Uint8Array([0x48, 0x69])]).stream().pipeThrough(new NibhexEncoderStream());
    const piped = await new Response(stream).text();
    process.stdout.write(JSON.stringify([nibhex(new Uint8Array([0x48, 0x69])), piped]));" 2>&1) || true
  [ "$out" = '["\tNIBHEX\t8496\n","\tNIBHEX\t8496\n"]' ] || fail "import from 'nibhex' under $("$run" --version): $out"
  echo "import from 'nibhex' under Node.js $("$run" --version): lists"
done
