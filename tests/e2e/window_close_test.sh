#!/usr/bin/env bash
# Closing the window during a run, under Wine on a virtual X display: a
# route trace over a scripted 30-hop path and four pings of its
# destination are on their way when the window closes. The program must
# end with status 0 and no fault, every time; the close comes at a
# different moment of the run in each round.
#
# The path is a TUN device in a network namespace of the test's own, run
# by hop_network.py (skipped without root). Wine sends echoes from its
# device process, so its server and every Wine program start inside the
# namespace.
#
#   window_close_test.sh vexo.exe window_driver.exe PREFIX
set -uo pipefail

program=$1
driver_exe=$2
prefix=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/harness.sh"

for tool in Xvfb openbox xdotool python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "window_close_test: $tool is missing (run scripts/setup.sh)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
mkdir -p "$work/app"
cp "$program" "$work/app/vexo.exe"
cp "$driver_exe" "$work/app/driver.exe"
netns=vexo-window-close-$$
pids=()
wineserver=

cleanup() {
  [[ -n $wineserver ]] && "$wineserver" -k 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  ip netns delete "$netns" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

if ! ip netns add "$netns" 2>"$work/netns.log"; then
  echo "skipped: the scripted path needs a network namespace of its own" \
    "(\`ip netns add\` needs root): $(cat "$work/netns.log")"
  exit 77
fi
inside=(ip netns exec "$netns")
ip -n "$netns" link set lo up

window_prefix "$prefix" 96 || exit 1
# The server starts again inside the namespace.
"$wineserver" -k 2>/dev/null
"$wineserver" -w 2>/dev/null
no_traffic_out

start_display 1024x768 "$work" || { echo "no virtual display: $(cat "$work/xvfb.log")" >&2; exit 1; }

# Thirty hops; every answer comes after 300 ms, so that the trace and the
# pings are still on their way for a few seconds.
coproc PATHS { exec "${inside[@]}" python3 -u "$here/hop_network.py" vexo0 10.77.0.2 --hops 30 \
  --delay-ms 300 2>&1; }
pids+=("$PATHS_PID")
read -r -t 20 path_state <&"${PATHS[0]}"
[[ $path_state == ready ]] || { echo "the scripted path did not start" >&2; exit 1; }

config=$work/vexo.yaml
cat >"$config" <<'YAML'
title: "Close test"
language: en
refresh_seconds: 0
public_ip_services: ["http://127.0.0.1:9/ip"]
profiles:
  - name: "Trace and pings"
    checks:
      - {type: tracert, name: "Trace", host: "10.77.0.2", timeout_ms: 2000}
      - {type: ping, name: "Ping 1", host: "10.77.0.2", count: 30, timeout_ms: 2000}
      - {type: ping, name: "Ping 2", host: "10.77.0.2", count: 30, timeout_ms: 2000}
      - {type: ping, name: "Ping 3", host: "10.77.0.2", count: 30, timeout_ms: 2000}
      - {type: ping, name: "Ping 4", host: "10.77.0.2", count: 30, timeout_ms: 2000}
YAML

drive() { "${inside[@]}" "$wine" "$work/app/driver.exe" "$@"; }
host_edit=1502 run=1509 result=1512
credit="[Velmar] Vexo developers"

describe_failure() {
  echo "  status: ${status:-}"
  sed 's/^/  program: /' "$work/window.log" | head -n 20
}

# Rounds of open, run, close; the close comes after a pause that grows
# with each round, from at once to about two seconds into the run.
for round in $(seq 20); do
  "${inside[@]}" "$wine" "$work/app/vexo.exe" --config "$config" >"$work/window.log" 2>&1 \
    </dev/null &
  window_pid=$!
  if ! drive wait-window 30000; then
    check "round $round: window opens" false
    kill "$window_pid" 2>/dev/null
    break
  fi
  drive wait status = "$credit" 30000
  window=$(xdotool search --sync --onlyvisible --name "^Close test\$" | head -n1)
  for _ in 1 2 3; do
    xdotool windowactivate --sync "$window" key ctrl+Tab
    drive wait-visible $host_edit 5000 && break
  done
  drive click $run
  if ! drive wait $result '~' "Tracing route to 10.77.0.2" 20000; then
    check "round $round: the run starts" false
  fi
  sleep "$(((round - 1) % 5 / 2)).$(((round - 1) % 2 * 5))"
  drive close
  if ! wait_for 30 '! kill -0 "$window_pid" 2>/dev/null'; then
    check "round $round: the program ends after the close" false
    kill "$window_pid" 2>/dev/null
  fi
  wait "$window_pid"
  status=$?
  check "round $round: the program ends with status 0" '((status == 0))'
  check "round $round: no fault" \
    '! grep -qiE "unhandled|pure virtual|terminate|exception|fault" "$work/window.log"'
  # Each round in a Wine session of its own: Wine's network device can stay
  # busy with the echoes a closed program left on their way, and the next
  # program's adapter query then waits behind them for ever.
  "${inside[@]}" "$wineserver" -k 2>/dev/null
  "${inside[@]}" "$wineserver" -w 2>/dev/null
done

finish window_close_test
