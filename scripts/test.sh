#!/usr/bin/env bash
# Builds and runs every test: a plain build, then one under AddressSanitizer
# and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

run_suite build/plain
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build/sanitize -DCV_SANITIZE=ON -DCV_BENCH=OFF

# Crash soak and fuzzing, after the suites: a short soak (SIGKILL and
# restart under 16 clients) and every fuzz target for a bounded time.
echo "== crash soak, 20 cycles"
CV_JOBS=$jobs bash scripts/soak.sh 20 16
echo "== fuzz targets, 15 s each"
CV_JOBS=$jobs bash scripts/fuzz.sh all 15
