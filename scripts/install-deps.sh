#!/usr/bin/env bash
# Installs the Debian packages that building, testing and packaging nibhex
# need. Run as root.
set -euo pipefail
packages=(
  cmake g++ make libgtest-dev googletest libbenchmark-dev       # native build, tests, benchmarks
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine64                 # Windows builds, tested under Wine
  clang libclang-rt-14-dev valgrind clang-tidy cppcheck           # fuzzing, memcheck, static analysis
  groff-base dpkg-dev                                            # man page check, .deb dependencies
)
export DEBIAN_FRONTEND=noninteractive
apt-get update
# Packages already installed stay as they are.
apt-get install -y --no-install-recommends --no-upgrade "${packages[@]}"
