#!/usr/bin/env bash
# The page's browser tests, as CTest runs them: playwright-core comes from the
# lock file by npm ci into the build folder, chromium and nginx from Debian.
#   tests/browser/run.sh BUILD/corvaned OUTDIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
corvaned=$1
out=$2
mods=$out/npm
mkdir -p "$mods"
if ! cmp -s "$here/package-lock.json" "$mods/package-lock.json" || [ ! -d "$mods/node_modules/playwright-core" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$mods/"
  (cd "$mods" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
export NODE_PATH=$mods/node_modules
status=0
node "$here/run.js" --corvaned "$corvaned" --out "$out/artifacts" || status=$?
shopt -s nullglob
# The pages' own tests (node's test runner), less the figures of the perf file.
pages=()
for f in "$here"/pages_*test.js; do
  case $f in *perf*) ;; *) pages+=("$f") ;; esac
done
if [ ${#pages[@]} -gt 0 ]; then
  node --test "${pages[@]}" || status=1
fi
# 77: this corvaned has no web page, so its tests were skipped.
exit $status
