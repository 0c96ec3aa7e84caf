#!/usr/bin/env bash
# Installs, builds and opens the workbench on the sample workspace ./workspace,
# made from the template in data/ on first use.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DKALVON_BUILD_APP=ON >/dev/null
cmake --build build -j"$(nproc)" --target kalvon
mkdir -p workspace
cp -rn data/. workspace/
cd workspace
exec ../build/kalvon "$@"
