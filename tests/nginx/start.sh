#!/usr/bin/env bash
# Runs nginx in the foreground in front of a corvaned web socket, with the
# site configuration of deploy/nginx/ and everything nginx writes (pid,
# error log, temporary files) kept in DIR. certs.sh DIR must have run.
#   start.sh DIR SOCKET KEYFILE PORT
# nginx replaces this shell, so the caller's child is nginx itself; end it
# with SIGTERM (or stop.sh DIR).
set -euo pipefail
dir=$(cd "$1" && pwd)
socket=$2
keyfile=$3
port=$4
here=$(cd "$(dirname "$0")" && pwd)
site=$here/../../deploy/nginx/corvane.conf

mkdir -p "$dir/tmp"
(umask 077 && printf 'proxy_set_header X-CV-Proxy-Key "%s";\n' "$(head -c 64 "$keyfile")" >"$dir/proxy-key.conf")
sed -e "s#unix:/srv/corvane/web/corvaned-web.sock#unix:$socket#" \
    -e "s#listen 443 ssl;#listen 127.0.0.1:$port ssl;#" \
    -e "s#server_name inventory.example.org;#server_name localhost;#" \
    -e "s#/etc/nginx/corvane/people-ca.crt#$dir/ca.crt#" \
    -e "s#/etc/nginx/corvane/#$dir/#g" \
    "$site" >"$dir/site.conf"
user=""
# As root, nginx's workers would drop to nobody, who may not reach the socket.
if [ "$(id -u)" -eq 0 ]; then user="user root root;"; fi
cat >"$dir/nginx.conf" <<CONF
$user
worker_processes 2;
pid $dir/nginx.pid;
error_log $dir/error.log warn;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $dir/tmp/body;
    proxy_temp_path $dir/tmp/proxy;
    fastcgi_temp_path $dir/tmp/fastcgi;
    uwsgi_temp_path $dir/tmp/uwsgi;
    scgi_temp_path $dir/tmp/scgi;
    include $dir/site.conf;
}
CONF
exec nginx -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log" -g 'daemon off;'
