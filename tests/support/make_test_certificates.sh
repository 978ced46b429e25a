#!/usr/bin/env bash
# Makes the certificates of one test run in the folder $1 (created if missing), with the openssl
# command line tool and quick EC keys:
#   ca.pem                      the test CA, which the tests trust
#   server.pem, server.key      "localhost" and 127.0.0.1, signed by the test CA
#   other-host.pem, .key        "other-host.invalid" only, signed by the test CA
#   unknown-ca.pem              a second CA that no test trusts
#   stranger.pem, stranger.key  "localhost" and 127.0.0.1, signed by the unknown CA
set -euo pipefail

dir=$1
mkdir -p "$dir"
cd "$dir"

new_key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

make_ca() {  # name, subject
  new_key "$1.key"
  openssl req -x509 -new -key "$1.key" -out "$1.pem" -days 2 -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

make_leaf() {  # name, issuing CA, common name, subjectAltName
  new_key "$1.key"
  openssl req -new -key "$1.key" -out "$1.csr" -subj "/CN=$3" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' \
    "$4" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days 2 \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}

make_ca ca "Trovane Test CA"
make_ca unknown-ca "Trovane Unknown CA"
make_leaf server ca localhost "DNS:localhost,IP:127.0.0.1,DNS:downloads.trovane.test"
make_leaf other-host ca other-host.invalid "DNS:other-host.invalid"
make_leaf stranger unknown-ca localhost "DNS:localhost,IP:127.0.0.1,DNS:downloads.trovane.test"
