#!/usr/bin/env bash
# The route trace on a scripted path (tests/e2e/hop_network.py: a TUN device
# in a network namespace of its own, every router answering after 40 ms,
# time-out 1000 ms), with hops in flight together beside hop by hop, natively
# and, when the Windows build is configured, as the Windows build under
# Wine. Needs root (ip netns).
#
#   bash scripts/bench-trace.sh [--native] [ROUNDS]
#
# --native leaves the Windows build out.
#
# Per scenario: the median time of ROUNDS traces (default 3) each way, their
# ratio and its goal: at most 0.4 for a destination behind silent
# hops, 0.25 for a silent tail, 1 for a path without silence.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)
native_only=
if [[ ${1:-} == --native ]]; then
  native_only=1
  shift
fi
rounds=${1:-3}

cmake --preset linux >/dev/null
cmake --build --preset linux --target vexo_trace_run >/dev/null
builds=("Linux:build/linux/tests/vexo_trace_run:")
if [[ -z $native_only && -d build/windows-deps/prefix ]]; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target vexo_trace_run >/dev/null
  builds+=("Windows build under Wine:build/windows/tests/vexo_trace_run.exe:$root/build/wine-prefix-bench-trace")
fi

wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
netns=vexo-bench-trace-$$
path_pid=
cleanup() {
  [[ -n ${WINEPREFIX:-} ]] && "$wineserver" -k 2>/dev/null || true
  [[ -n $path_pid ]] && kill "$path_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  ip netns delete "$netns" 2>/dev/null || true
}
trap cleanup EXIT
ip netns add "$netns"
inside=(ip netns exec "$netns")
ip -n "$netns" link set lo up

path() {
  if [[ -n $path_pid ]]; then kill "$path_pid" 2>/dev/null || true; wait "$path_pid" 2>/dev/null || true; fi
  coproc PATHS { exec "${inside[@]}" python3 -u tests/e2e/hop_network.py vexo0 10.77.0.2 --delay-ms 40 "$@" 2>&1; }
  path_pid=$PATHS_PID
  read -r _ <&"${PATHS[0]}"
}

# The median took_ms of $rounds traces.
median() {
  local times=() i
  for ((i = 0; i < rounds; i++)); do
    times+=("$(timeout 60 "${inside[@]}" "${run[@]}" 10.77.0.2 1000 30 5 "$@" </dev/null 2>/dev/null |
      tr -d '\r' | sed -n 's/^took_ms: //p')")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((rounds + 1) / 2))p"
}

scenario() {
  local name=$1 goal=$2
  shift 2
  path "$@"
  local windowed serial
  serial=$(median --hop-by-hop)
  windowed=$(median)
  awk -v n="$name" -v w="$windowed" -v s="$serial" -v g="$goal" 'BEGIN {
    r = w / s
    printf "  %-42s %6d ms, hop by hop %6d ms: %.2fx (goal <= %s) %s\n", n, w, s, r, g, (r <= g ? "ok" : "MISSED")
  }'
}

for build in "${builds[@]}"; do
  IFS=: read -r label binary prefix <<<"$build"
  echo "$label:"
  run=("$binary")
  if [[ -n $prefix ]]; then
    export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
    wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    run=("$wine" "$binary")
    # The prefix is made (and the server started) inside the namespace.
    "${inside[@]}" "${run[@]}" >/dev/null 2>&1 </dev/null || true
  fi
  scenario "destination at hop 9 behind 3 silent hops" 0.4 --hops 9 --silent-hops 3,4,5
  scenario "silent after hop 2 (StopAfter 5)" 0.25 --hops 30 --silent-from 3
  scenario "30 hops, none silent" 1 --hops 30
done
