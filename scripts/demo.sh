#!/usr/bin/env bash
# Builds corvaned and runs it in the foreground.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/plain -j "$(nproc)" --target corvaned
exec build/plain/corvaned -h
