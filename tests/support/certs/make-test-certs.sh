#!/usr/bin/env bash
# Makes the certificates of the local HTTPS test server into the folder given:
#   ca.pem                        test CA (the only trust anchor the tests hand the client)
#   server.pem, server.key        for IP 127.0.0.1 (subjectAltName), signed by the CA
#   other.pem, other.key          for the host name other.test, signed by the same CA
# Made at build time, never committed: no key of any kind lives in the tree.
set -euo pipefail
out=${1:?output folder}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
days=36500

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

key "$work/ca.key"
openssl req -x509 -new -key "$work/ca.key" -subj "/CN=Morvane Test CA" -days "$days" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -out "$work/ca.pem"

leaf() {  # name, subject CN, subjectAltName, serial
  key "$work/$1.key"
  openssl req -new -key "$work/$1.key" -subj "/CN=$2" -out "$work/$1.csr"
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$3" \
    > "$work/$1.ext"
  openssl x509 -req -in "$work/$1.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" \
    -set_serial "$4" -days "$days" -extfile "$work/$1.ext" -out "$work/$1.pem" 2>/dev/null
}
leaf server 127.0.0.1 IP:127.0.0.1 2
leaf other other.test DNS:other.test 3

cp "$work/ca.pem" "$work/server.pem" "$work/server.key" "$work/other.pem" "$work/other.key" "$out/"
