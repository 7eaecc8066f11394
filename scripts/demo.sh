#!/usr/bin/env bash
# Builds corvaned and serves a demo data folder in the foreground, with the
# web page behind a local nginx that asks for a client certificate; a new
# folder starts with the sample inventory of examples/.
#   scripts/demo.sh [DIR]      (DEMO_PORT picks the https port, default 8443;
#                              CV_JOBS the number of build jobs, default all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build
cmake -S . -B build/demo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCV_TESTS=OFF -DCV_BENCH=OFF >/dev/null
cmake --build build/demo -j "${CV_JOBS:-$(nproc)}" --target corvaned
dir=${1:-demo-data}
port=${DEMO_PORT:-8443}
if [ ! -d "$dir" ]; then
  mkdir -m 700 "$dir"
  build/demo/corvaned -d "$dir" -i examples/inventory.csv
fi
dir=$(cd "$dir" && pwd)
if [ ! -f "$dir/web.key" ]; then
  (umask 077 && openssl rand -hex 32 >"$dir/web.key")
fi
if [ ! -f "$dir/users" ]; then
  (umask 022 && echo "demo viewer,editor,admin" >"$dir/users")
fi
if [ ! -f "$dir/tls/demo.p12" ]; then
  bash tests/nginx/certs.sh "$dir/tls" demo
fi
mkdir -p -m 750 "$dir/web"

build/demo/corvaned -d "$dir" -W "$dir/web/corvaned-web.sock" -K "$dir/web.key" &
server=$!
nginx_pid=""
trap 'kill $server ${nginx_pid:+$nginx_pid} 2>/dev/null || true' EXIT INT TERM
for _ in $(seq 100); do
  [ -S "$dir/web/corvaned-web.sock" ] && break
  sleep 0.1
done
bash tests/nginx/start.sh "$dir/tls" "$dir/web/corvaned-web.sock" "$dir/web.key" "$port" &
nginx_pid=$!
sleep 1
cat <<TEXT

The web page:  https://localhost:$port/
Import into the browser: $dir/tls/demo.p12 (password: corvane), the person "demo";
and trust the test CA that signed the server: $dir/tls/ca.crt
From the command line:
  curl --cacert $dir/tls/ca.crt --cert $dir/tls/demo.crt --key $dir/tls/demo.key https://localhost:$port/api/v1/me
The account that runs the server reaches it on $dir/corvaned.sock. Ctrl-C ends both.

TEXT
wait -n "$server" "$nginx_pid"
