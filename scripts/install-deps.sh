#!/usr/bin/env bash
# Installs the Debian packages that building and testing nibhex need. Run as root.
set -euo pipefail
packages=(
  cmake g++ make libgtest-dev googletest
)
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${packages[@]}"
