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
# programs meant to, must be the pinned ones.
ran=()
for i in "${!nodes[@]}"; do
  run=${nodes[$i]}
  out=$(cd "$work" && "$run" --input-type=module -e "
    import { nibhex, NibhexEncoderStream } from 'nibhex';
    const stream = new Blob([new Uint8Array([0x48, 0x69])]).stream().pipeThrough(new NibhexEncoderStream());
    const piped = await new Response(stream).text();
    process.stdout.write(process.version + '\\n' + JSON.stringify([nibhex(new Uint8Array([0x48, 0x69])), piped]));" 2>&1) ||
    true
  version=${out%%$'\n'*}
  [ "${out#*$'\n'}" = '["\tNIBHEX\t8496\n","\tNIBHEX\t8496\n"]' ] || fail "import from 'nibhex' under $run: $out"
  echo "import from 'nibhex' under Node.js $version ($run): lists"
  [ "$i" = 0 ] || ran+=("$version")
done
node "$top/tests/browser/pinned-nodes.mjs" ran "${ran[@]}" || fail "the import was not tried under each pinned Node.js"
