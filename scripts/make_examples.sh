#!/usr/bin/env bash
# Rebuilds examples/ from tools/sample_rows.py: the rows are written through
# a real corvaned, then exported with -e. Needs socat.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/plain/corvaned}
tmp=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$tmp"' EXIT
chmod 700 "$tmp"
mkdir -m 700 "$tmp/data"
"$bin" -d "$tmp/data" 2>"$tmp/log" &
pid=$!
for _ in $(seq 100); do [ -S "$tmp/data/corvaned.sock" ] && break; sleep 0.1; done
python3 tools/sample_rows.py | socat -t 20 - "UNIX-CONNECT:$tmp/data/corvaned.sock" >"$tmp/reply"
if ! grep -q '^OK	[0-9]' "$tmp/reply" || grep -q '^ERR\|^CONFLICT' "$tmp/reply"; then
  cat "$tmp/reply" >&2
  exit 1
fi
kill "$pid"
wait "$pid" || true
rm -rf examples
mkdir examples
"$bin" -d "$tmp/data" -e examples/inventory.csv
