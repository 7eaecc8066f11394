#!/usr/bin/env bash
# Builds corvaned and serves a demo data folder in the foreground; a new
# folder starts with the sample inventory of examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build
cmake -S . -B build/demo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCV_TESTS=OFF -DCV_BENCH=OFF >/dev/null
cmake --build build/demo -j "$(nproc)" --target corvaned
dir=${1:-demo-data}
if [ ! -d "$dir" ]; then
  mkdir -m 700 "$dir"
  build/demo/corvaned -d "$dir" -i examples/inventory.csv
fi
exec build/demo/corvaned -d "$dir"
