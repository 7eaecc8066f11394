#!/usr/bin/env bash
# Builds and runs every test: a plain build, one under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the tests with threads under
# ThreadSanitizer, all with warnings as errors; then checks the format, runs
# a short crash soak and every fuzz target for a bounded time.
# CV_JOBS sets the number of build and test jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=${CV_JOBS:-$(nproc)}

# run_pass NAME DIR "CMAKE OPTIONS" "TARGETS" "LABELS": builds TARGETS (all
# when empty) and runs the tests labelled LABELS (all when empty).
run_pass() {
  local name=$1 dir=$2 options=$3 targets=$4 labels=$5
  echo "== $name pass: building in $dir"
  # shellcheck disable=SC2086
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCV_WERROR=ON $options >/dev/null
  # shellcheck disable=SC2086
  cmake --build "$dir" -j "$jobs" ${targets:+--target $targets}
  echo "== $name pass: running the tests"
  if ! ctest --test-dir "$dir" --output-on-failure -j "$jobs" ${labels:+-L "$labels"} |
    tee "$dir/ctest.log"; then
    echo "== $name pass: FAILED"
    exit 1
  fi
  summaries+=("== $name pass: $(grep -m1 'tests passed' "$dir/ctest.log")")
  echo "${summaries[-1]}"
}
summaries=()

run_pass plain build/plain "" "" ""
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_pass "ASan/UBSan" build/sanitize "-DCV_SANITIZE=ON -DCV_BENCH=OFF" "" ""
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  run_pass ThreadSanitizer build/tsan "-DCV_TSAN=ON -DCV_BENCH=OFF" \
  "server_tests session_tests core_tests e2e_tests corvaned corvaned-session" \
  "^(server|session|core|e2e)$"

echo "== format check"
if ! bash scripts/format.sh --check; then
  echo "== format check: FAILED (scripts/format.sh formats the files named above)"
  exit 1
fi
echo "== format check: passed"

# Crash soak and fuzzing, after the passes: a short soak (SIGKILL and
# restart under 16 clients) and every fuzz target for a bounded time.
echo "== crash soak: 20 cycles"
CV_JOBS=$jobs bash scripts/soak.sh 20 16
echo "== fuzz targets: 15 s each"
CV_JOBS=$jobs bash scripts/fuzz.sh all 15
echo "== fuzz targets: passed"
printf '%s\n' "${summaries[@]}"
