#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages.
#   scripts/deps.sh          everything the tests need
#   scripts/deps.sh build    only what the demo needs
set -euo pipefail
# The demo builds corvaned and serves the page behind a local nginx.
need=(g++ cmake make nginx openssl)
if [ "${1:-}" != build ]; then
  need+=(libgtest-dev python3 openssh-server openssh-client socat clang-format curl chromium
    clang libclang-rt-14-dev)
  # A Node.js from elsewhere may bring its own npm, which Debian's npm
  # package would conflict with.
  command -v node >/dev/null || need+=(nodejs)
  command -v npm >/dev/null || need+=(npm)
fi
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "deps.sh: please install: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
