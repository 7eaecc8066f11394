#!/usr/bin/env bash
# Formats the C++ files of src, tests, bench, tools and fuzz by the
# repository's .clang-format; the generated Unicode tables stay as their
# generator writes them. With --check nothing changes, and the script fails
# naming each file that is not formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
args=(-i)
if [ "${1:-}" = "--check" ]; then
  args=(--dry-run --Werror)
elif [ $# -gt 0 ]; then
  echo "usage: scripts/format.sh [--check]" >&2
  exit 2
fi
find src tests bench tools fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0 2>/dev/null |
  grep -zv "/unicode_tables.cpp$" | sort -z | xargs -0 -r clang-format "${args[@]}"
