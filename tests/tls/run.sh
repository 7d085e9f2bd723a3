#!/usr/bin/env bash
# Runs the certificate tests of the public address lookup:
#
#   run.sh TEST-PROGRAM [RUNNER] [VEXO]
#
# RUNNER, when given, starts the program (the Wine runner for the Windows
# build). VEXO, when given, is the built program: natively its text mode
# then also looks up through a server whose certificate the test authority
# signed, with the libcurl it loads from beside itself. lookup_server.py makes the certificates and serves them on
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
vexo=${3:-}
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

# The built program in a folder of its own, with the libcurl beside it, and
# a configuration whose one service is the server with the good certificate.
if [[ -n $vexo ]]; then
  mkdir -p "$work/app"
  cp "$vexo" "$work/app/"
  own_curl="$(dirname "$vexo")/libvexo-curl.so.4"
  [[ -f $own_curl ]] && cp "$own_curl" "$work/app/"
  good_port=$(tr ',' '\n' <<<"$VEXO_TLS_PORTS" | sed -n 's/^good://p')
  printf 'language: en\npublic_ip_services: ["https://127.0.0.1:%s/"]\n' "$good_port" \
    >"$work/vexo.yaml"
  program_command=("$work/app/$(basename "$vexo")" --cli --config "$work/vexo.yaml")
fi
failures=0
# check_program WANTED [WRAPPER...]: runs the program's text mode (through
# the wrapper) and checks its public address line: the server's address when
# WANTED is "address", unavailable when it is "refused".
check_program() {
  local wanted=$1
  shift
  [[ -n $vexo ]] || return 0
  local line
  line=$("$@" "${program_command[@]}" 2>/dev/null {to_server}>&- | grep '^Public IP:' || true)
  if [[ $wanted == address && $line == "Public IP: 203.0.113.66" ]] ||
    [[ $wanted == refused && $line == "Public IP: Unavailable "* ]]; then
    echo "run.sh: the program's lookup: $line"
  else
    echo "run.sh: FAIL: the program's lookup should give the $wanted, gave: '$line'"
    failures=$((failures + 1))
  fi
}

echo "run.sh: without the test authority"
VEXO_TLS_TRUST=none "${command[@]}" {to_server}>&-
check_program refused

echo "run.sh: with the test authority trusted"
system_folder=/etc/ssl/certs
if [[ ! -d $system_folder ]]; then
  echo "run.sh: skipped: $system_folder does not exist on this machine"
  exit $((failures > 0))
fi
if ! unshare --mount true 2>/dev/null; then
  echo "run.sh: skipped: this user cannot make a mount namespace"
  exit $((failures > 0))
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
in_trusting_namespace() {
  unshare --mount -- bash -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' \
    bind "$trusted" "$system_folder" "$@"
}
VEXO_TLS_TRUST=test-authority in_trusting_namespace "${command[@]}" {to_server}>&-
check_program address in_trusting_namespace
exit $((failures > 0))
