#!/usr/bin/env bash
# Makes a test CA with a server certificate for localhost and a client
# certificate for each NAME, and a second CA with one client certificate
# ("stranger") that nginx must turn away. Each person also gets a .p12 for a
# browser, with the password "corvane".
#   certs.sh DIR NAME...
set -euo pipefail
dir=$1
shift
mkdir -p "$dir"
cd "$dir"
umask 077
days=30
# P-256 keys: made in a moment (each test program makes a set), and taken by
# every browser.

ca() {  # ca NAME SUBJECT
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days "$days" -subj "$2" \
    -keyout "$1.key" -out "$1.crt" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}

signed() {  # signed NAME SUBJECT CA EXTENSIONS
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "$2" -keyout "$1.key" -out "$1.csr" 2>/dev/null
  printf '%s\n' "$4" >"$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$3.crt" -CAkey "$3.key" -CAcreateserial -days "$days" \
    -extfile "$1.ext" -out "$1.crt" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}

person() {  # person NAME CA
  signed "$1" "/O=Corvanum test/CN=$1" "$2" "extendedKeyUsage=clientAuth"
  openssl pkcs12 -export -in "$1.crt" -inkey "$1.key" -name "$1" -passout pass:corvane -out "$1.p12"
}

ca ca "/O=Corvanum test/CN=Corvanum test CA"
ca other-ca "/O=Somewhere else/CN=Another CA"
signed server "/O=Corvanum test/CN=localhost" ca \
  "subjectAltName=DNS:localhost,IP:127.0.0.1
extendedKeyUsage=serverAuth"
for name in "$@"; do person "$name" ca; done
person stranger other-ca
