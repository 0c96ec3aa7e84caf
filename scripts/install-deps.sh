#!/usr/bin/env bash
# Installs what the build needs from Debian's packages, only when missing.
set -euo pipefail
packages=(cmake make g++ libgtest-dev qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
