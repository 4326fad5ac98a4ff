#!/usr/bin/env bash
# Builds nibhex and runs every test. Exits non-zero if any build or test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== native release build and tests"
cmake --preset release
cmake --build --preset release -j 2
ctest --preset release
