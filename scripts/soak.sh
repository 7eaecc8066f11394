#!/usr/bin/env bash
# The crash soak: corvaned killed with SIGKILL and started again, CYCLES
# times, under CLIENTS concurrent clients committing inserts, updates and
# deletes; prints the commits acknowledged, found and lost.
#   scripts/soak.sh [CYCLES] [CLIENTS]     (1000 and 16 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${CV_JOBS:-$(nproc)}
cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/plain -j "$jobs" --target corvaned corvane_soak >/dev/null
exec build/plain/corvane_soak "${1:-1000}" "${2:-16}"
