#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan, UBSan) and runs them:
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]   one target
#   scripts/fuzz.sh all SECONDS                             each in turn (CI)
# TARGET is a name from fuzz/*_fuzz.cpp, such as journal_line. Inputs the
# fuzzer finds gather in build/fuzz/corpus/TARGET; the seeds in
# fuzz/corpus/TARGET are read, never written. A finding is kept as
# build/fuzz/findings/TARGET-crash-* and the run fails.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh TARGET|all SECONDS [libFuzzer options...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
dir=build/fuzz
jobs=${CV_JOBS:-$(nproc)}
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCV_FUZZ=ON \
  -DCV_TESTS=OFF -DCV_BENCH=OFF >/dev/null
if [ "$target" = all ]; then
  cmake --build "$dir" -j "$jobs" >/dev/null
  targets=$(ls fuzz/*_fuzz.cpp | sed 's|fuzz/||; s|_fuzz\.cpp$||')
else
  cmake --build "$dir" -j "$jobs" --target "fuzz_$target" >/dev/null
  targets=$target
fi
mkdir -p "$dir/findings"
for t in $targets; do
  mkdir -p "$dir/corpus/$t" "fuzz/corpus/$t"
  echo "fuzz: $t for ${seconds}s"
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
    "$dir/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$dir/findings/$t-" "$@" \
    "$dir/corpus/$t" "fuzz/corpus/$t" 2>"$dir/$t.log" || {
      tail -40 "$dir/$t.log" >&2
      echo "fuzz: $t found a fault (build/fuzz/findings/$t-*)" >&2
      exit 1
    }
  grep -E '^stat::number_of_executed_units' "$dir/$t.log" | sed "s/^/  /" || true
done
