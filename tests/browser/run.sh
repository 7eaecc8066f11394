#!/usr/bin/env bash
# The page's browser tests, as CTest runs them: every *_test.js here under
# node's test runner, one file at a time, less the figures of the perf file.
# playwright-core comes from the lock file by npm ci into the build folder,
# chromium and nginx from Debian; the page files are the ones the build
# joined.
#   tests/browser/run.sh BUILD/corvaned OUTDIR [PAGEDIR]   (PAGEDIR: BUILD/generated/page)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
corvaned=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
out=$2
mods=$out/npm
mkdir -p "$mods"
if ! cmp -s "$here/package-lock.json" "$mods/package-lock.json" || [ ! -d "$mods/node_modules/playwright-core" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$mods/"
  (cd "$mods" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
export NODE_PATH=$mods/node_modules
export CV_CORVANED=$corvaned
export CV_PAGE_DIR=${3:-$(dirname "$corvaned")/generated/page}
export CV_BROWSER_OUT=$out/artifacts
mkdir -p "$CV_BROWSER_OUT"
find "$CV_BROWSER_OUT" -maxdepth 1 \( -name '*.png' -o -name '*.pdf' \) -delete
tests=()
for f in "$here"/*_test.js; do
  case $f in *perf*) ;; *) tests+=("$f") ;; esac
done
echo "screenshots in $CV_BROWSER_OUT"
exec node --test --test-concurrency=1 "${tests[@]}"
