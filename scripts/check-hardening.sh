#!/usr/bin/env bash
# Checks that a binary as shipped has the hardening that cmake/hardening.cmake
# asks for, and names the binary and each missing property if not.
#
#   bash scripts/check-hardening.sh SHIPPED [BUILT]
#
# SHIPPED is the binary a package holds (an ELF program or shared library for
# Linux x86-64 or ARM64, or a Windows PE exe or DLL). Packages ship it stripped, so the properties that need
# symbols (the stack protector's and fortified functions in a static binary,
# the entries of the program's own functions) are read from BUILT, the build
# folder's binary, after checking that stripping BUILT gives SHIPPED byte for
# byte. Without BUILT, SHIPPED must carry its own symbols.
#
# ELF: PIE, full RELRO (BIND_NOW), no executable stack, no RPATH or RUNPATH,
# the stack protector and fortified calls linked; on x86-64 endbr64 at the
# entry of each of the program's global functions, on ARM64 return-address
# signing (paciasp/autiasp) in its functions and a landing pad at each entry.
# PE: DYNAMIC_BASE, NX_COMPAT, HIGH_ENTROPY_VA on x64, a relocation section,
# the stack protector linked.
set -euo pipefail
shopt -s inherit_errexit

if [ $# -lt 1 ] || [ $# -gt 2 ]; then echo "usage: $0 SHIPPED [BUILT]" >&2; exit 2; fi
shipped=$1
built=${2:-$1}
[ -f "$shipped" ] || { echo "check-hardening: $shipped: no such file" >&2; exit 2; }
[ -f "$built" ] || { echo "check-hardening: $built: no such file" >&2; exit 2; }

# The release's targets: their architectures' names and cross tools.
# shellcheck source=scripts/release-table.sh
. "$(dirname "$0")/release-table.sh"
missing=()
lack() { missing+=("$1"); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

magic=$(head -c 4 "$shipped" | od -An -tx1 | tr -d ' \n')
case "$magic" in
  7f454c46)
    # (readelf says "Advanced Micro Devices X86-64" where the table says
    # X86-64; in C's words: binutils speaks the caller's language)
    machine=$(LC_ALL=C readelf -h "$shipped" | sed -n 's/^ *Machine: *//p')
    machine=${machine##* }
    kind=elf ;;
  4d5a*)
    machine=$(LC_ALL=C objdump -f "$shipped" | sed -n 's/.*file format \(pei-[a-z0-9-]*\)$/\1/p')
    kind=pe ;;
  *) echo "check-hardening: $shipped: neither ELF nor PE" >&2; exit 2 ;;
esac
arch=$(table_one targets arch machine="${machine:-none}" ships=yes 2>/dev/null) ||
  { echo "check-hardening: $shipped: a $kind file for a machine (${machine:-none}) that the release holds no build for" >&2; exit 2; }
tools=$(table_one targets cross arch="$arch" ships=yes)

# The symbols come from BUILT; it must be SHIPPED before stripping.
if [ "$built" != "$shipped" ]; then
  stamp=${SOURCE_DATE_EPOCH:-}
  if [ "$kind" = pe ]; then
    # strip stamps a PE with the time (or SOURCE_DATE_EPOCH): take the shipped one's.
    pe_header=$(od -An -tu4 -j 60 -N 4 "$shipped" | tr -d ' ')
    stamp=$(od -An -tu4 -j $((pe_header + 8)) -N 4 "$shipped" | tr -d ' ')
  fi
  env ${stamp:+SOURCE_DATE_EPOCH=$stamp} "${tools}strip" -o "$work/stripped" "$built"
  cmp -s "$work/stripped" "$shipped" || lack "is not $built stripped, so its symbols cannot be read"
fi
"${tools}nm" --defined-only "$built" >"$work/symbols" 2>/dev/null || true
[ -s "$work/symbols" ] || lack "symbols to check (give the unstripped build as BUILT)"

if [ "$kind" = elf ]; then
  readelf -lW "$shipped" >"$work/segments"
  readelf -dW "$shipped" >"$work/dynamic" 2>&1
  readelf -hW "$shipped" >"$work/header"
  grep -qE '^ *Type: +DYN ' "$work/header" || lack "PIE (position-independent executable)"
  grep -q 'GNU_RELRO' "$work/segments" || lack "RELRO"
  grep -qE '\(FLAGS\) .*BIND_NOW|\(FLAGS_1\) .*NOW' "$work/dynamic" || lack "BIND_NOW (full RELRO)"
  stack=$(awk '$1 == "GNU_STACK" { print $(NF - 1) }' "$work/segments")
  [ -n "$stack" ] || lack "a GNU_STACK header (the stack would be executable)"
  case "$stack" in *E*) lack "non-executable stack (GNU_STACK is $stack)" ;; esac
  grep -qE '\((RPATH|RUNPATH)\)' "$work/dynamic" && lack "freedom from RPATH/RUNPATH"
  # The binary's own global functions: main, those of its namespace and
  # the library's C functions.
  own=$(awk '$2 == "T" && ($3 == "main" || $3 ~ /^(_ZN6nibhex|nibhex_)/) && $3 !~ /\./ { print $3 }' "$work/symbols")
  [ -n "$own" ] || lack "symbols of the program's own functions"
  "${tools}objdump" -d --no-show-raw-insn "$built" >"$work/code"
  # The first instruction of each function, by name.
  awk '/^[0-9a-f]+ <[^>]+>:$/ { name = substr($2, 2, length($2) - 3); getline; sub(/^ *[0-9a-f]+:[[:space:]]*/, ""); print name, $1 }' \
    "$work/code" >"$work/entries"
  if [ "$arch" = x86_64 ]; then
    want="endbr64"
  else
    want="bti paciasp"  # paciasp is a landing pad too
  fi
  unmarked=()
  for f in $own; do
    first=$(awk -v f="$f" '$1 == f { print $2; exit }' "$work/entries")
    [[ " $want " == *" $first "* ]] || unmarked+=("$f")
  done
  if [ ${#unmarked[@]} -ne 0 ]; then
    lack "${want// / or } at the entry of ${#unmarked[@]} of $(wc -w <<<"$own") of the program's functions, such as ${unmarked[0]}"
  fi
  # The checking functions as the program's own code calls them: main and the
  # functions of its namespaces (a static C library holds them whatever the
  # program was compiled with).
  calls=$(awk '/^[0-9a-f]+ <(main|_ZN6nibhex[^.>]*|_ZN12_GLOBAL__N_1[^.>]*|nibhex_[a-z_]*)>:$/ { own = 1; next } /^[0-9a-f]+ <.*>:$/ { own = 0 }
               own && match($0, /<__[a-z_]+_chk(_fail)?(@plt)?>/) { print substr($0, RSTART + 1, RLENGTH - 2) }' \
            "$work/code" | sed 's/@plt$//' | sort -u)
  grep -qx '__stack_chk_fail' <<<"$calls" || lack "stack protector (no call of __stack_chk_fail in its own code)"
  # The library's code copies only fixed, known sizes, which the compiler
  # checks and inlines: no call is left to fortify. A program has some.
  if grep -qx main <<<"$own"; then
    grep -qE '^___?[a-z]+_chk$' <<<"$calls" || lack "fortified calls (no __*_chk call in its own code)"
  fi
  if [ "$arch" = aarch64 ]; then
    # Signing where a function saves its return address, checked before return.
    signed=$(awk '/^[0-9a-f]+ <_ZN6nibhex[^.>]*>:$/ { own = 1; next } /^[0-9a-f]+ <.*>:$/ { own = 0 }
                  own && ($2 == "paciasp" || $2 == "autiasp") { n[$2]++ }
                  END { print (n["paciasp"] > 0 && n["autiasp"] > 0) ? "yes" : "no" }' "$work/code")
    [ "$signed" = yes ] || lack "return-address signing (paciasp/autiasp) in the program's functions"
  fi
else
  "${tools}objdump" -p "$shipped" >"$work/headers"
  "${tools}objdump" -h "$shipped" >"$work/sections"
  grep -qE '^[[:space:]]+DYNAMIC_BASE' "$work/headers" || lack "ASLR (DYNAMIC_BASE)"
  grep -qE '^[[:space:]]+NX_COMPAT' "$work/headers" || lack "DEP (NX_COMPAT)"
  if [ "$arch" = x64 ]; then
    grep -qE '^[[:space:]]+HIGH_ENTROPY_VA' "$work/headers" || lack "high-entropy ASLR (HIGH_ENTROPY_VA)"
  fi
  grep -qE '^ +[0-9]+ \.reloc ' "$work/sections" || lack "a relocation section (.reloc), without which ASLR cannot move the image"
  grep -qE ' ___?stack_chk_fail$' "$work/symbols" || lack "stack protector (__stack_chk_fail)"
fi

if [ ${#missing[@]} -ne 0 ]; then
  for m in "${missing[@]}"; do echo "check-hardening: $shipped ($arch): lacks $m" >&2; done
  exit 1
fi
echo "hardening: $shipped ($arch): all checked properties present"
