#!/usr/bin/env bash
# Times the text mode of the built program against a loopback lookup
# service and a profile of tcp items to loopback, once printing the text
# reports and once the JSON document (cli_output), and prints its peak
# memory. Needs GNU time (/usr/bin/time) and python3.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
runs=${1:-10}

cmake --preset linux >/dev/null
cmake --build --preset linux --target vexo vexo_runner_bench >/dev/null

work=$(mktemp -d)
coproc SERVER { exec python3 tests/e2e/lookup_server.py 203.0.113.7; }
read -r open_port closed_port <&"${SERVER[0]}"
trap 'kill $SERVER_PID 2>/dev/null; rm -rf "$work"' EXIT

{
  echo "public_ip_services: [\"http://127.0.0.1:$open_port/ip\"]"
  echo "profiles:"
  echo "  - name: bench"
  echo "    checks:"
  for i in $(seq 1 10); do
    echo "      - {type: tcp, host: 127.0.0.1, port: $open_port}"
  done
  echo "      - {type: tcp, host: 127.0.0.1, port: $closed_port}"
} >"$work/vexo.yaml"

export NO_PROXY=127.0.0.1
for output in text json; do
  { echo "cli_output: $output"; cat "$work/vexo.yaml"; } >"$work/$output.yaml"
  echo "vexo --cli --profile bench (11 tcp items to loopback), cli_output: $output, $runs runs:"
  for i in $(seq 1 "$runs"); do
    /usr/bin/time -f "%e %M" -o "$work/time" build/linux/vexo --cli --config "$work/$output.yaml" \
      --profile bench >/dev/null 2>&1 || true
    tail -n 1 "$work/time"
  done | sort -n | awk '{ t[NR] = $1; m = ($2 > m ? $2 : m) }
    END { printf "  wall time: min %.3f s, median %.3f s, max %.3f s; peak memory %d KiB\n",
                 t[1], t[int((NR + 1) / 2)], t[NR], m }'
done

echo "The runner's own cost:"
build/linux/vexo_runner_bench 50 20
