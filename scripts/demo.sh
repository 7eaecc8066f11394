#!/usr/bin/env bash
# Builds corvaned and serves a demo data folder in the foreground.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/plain -j "$(nproc)" --target corvaned
dir=${1:-demo-data}
if [ ! -d "$dir" ]; then
  mkdir -m 700 "$dir"
fi
exec build/plain/corvaned -d "$dir"
