#!/usr/bin/env bash
# Ends the nginx that start.sh DIR runs.
#   stop.sh DIR
set -euo pipefail
if [ -f "$1/nginx.pid" ]; then kill -TERM "$(cat "$1/nginx.pid")" 2>/dev/null || true; fi
