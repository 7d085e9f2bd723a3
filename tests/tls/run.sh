#!/usr/bin/env bash
# Runs the certificate tests of the public address lookup:
#
#   run.sh TEST-PROGRAM [RUNNER]
#
# RUNNER, when given, starts the program (the Wine runner for the Windows
# build). lookup_server.py makes the certificates and serves them on
# loopback; the program then runs twice. First as the machine stands, where
# no store trusts the test authority. Then in a mount namespace of its own
# in which the system's certificate folder (/etc/ssl/certs, read by OpenSSL
# and by Wine for its root store) also holds the test authority; the
# machine's own store is never changed. Where no mount namespace can be
# made, the second run is skipped with the reason.
set -euo pipefail

if (($# < 1)); then
  echo "usage: $(basename "$0") test-program [runner]" >&2
  exit 2
fi
program=$1
runner=${2:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

work=$(mktemp -d)
server_pid=
cleanup() {
  if [[ -n $server_pid ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The servers are on loopback; no proxy of the machine may stand between.
unset HTTP_PROXY http_proxy HTTPS_PROXY https_proxy ALL_PROXY all_proxy NO_PROXY no_proxy

# The server stops when its standard input closes, or when it is killed.
# The programs run below must not hold that input open (Wine's server
# outlives them), so they do not inherit it.
mkfifo "$work/to-server" "$work/from-server"
python3 "$here/lookup_server.py" "$work/certs" 203.0.113.66 \
  <"$work/to-server" >"$work/from-server" &
server_pid=$!
exec {to_server}>"$work/to-server"
if ! read -r -t 300 line <"$work/from-server"; then
  echo "run.sh: the test servers did not start" >&2
  exit 1
fi
for assignment in $line; do
  export "${assignment?}"
done

command=("$program" --gtest_brief=1)
[[ -n $runner ]] && command=("$runner" "${command[@]}")

echo "run.sh: without the test authority"
VEXO_TLS_TRUST=none "${command[@]}" {to_server}>&-

echo "run.sh: with the test authority trusted"
system_folder=/etc/ssl/certs
if [[ ! -d $system_folder ]]; then
  echo "run.sh: skipped: $system_folder does not exist on this machine"
  exit 0
fi
if ! unshare --mount true 2>/dev/null; then
  echo "run.sh: skipped: this user cannot make a mount namespace"
  exit 0
fi
# The folder stands in for the system's: its bundle is the system's bundle
# and the test authority. OpenSSL's hashed files are left out, so the
# bundle is all it reads.
trusted="$work/trusted-certs"
mkdir -p "$trusted"
if [[ -f $system_folder/ca-certificates.crt ]]; then
  cat "$system_folder/ca-certificates.crt" >"$trusted/ca-certificates.crt"
fi
cat "$work/certs/trusted-ca.pem" >>"$trusted/ca-certificates.crt"
VEXO_TLS_TRUST=test-authority unshare --mount -- \
  bash -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' \
  bind "$trusted" "$system_folder" "${command[@]}" {to_server}>&-
