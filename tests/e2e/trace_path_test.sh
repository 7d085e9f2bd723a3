#!/usr/bin/env bash
# The route trace's real engine on a scripted path: a network namespace of
# the test's own whose only route leads to a TUN device run by
# hop_network.py, which answers as routers and a destination would, after
# 40 ms, with silent hops where the scenario asks. Each scenario runs
# vexo_trace_run (tests/e2e/trace_run.cpp) inside the namespace and checks
# its lines, summary and status byte for byte, and, from the order in which
# the path saw requests and answers, that hops were in flight together.
#
#   trace_path_test.sh PATH/TO/vexo_trace_run[.exe] PATH/TO/vexo[.exe] [WINE_PREFIX]
#                      [REPORT_RACE_LIBRARY]
#
# The program itself runs once too, in text mode with two traces and a ping
# on a silent path: traces on task threads of their own, one after the
# other, beside a ping.
#
# With REPORT_RACE_LIBRARY (tests/e2e/report_race_linux.cpp, native only)
# the trace runs once more on a datagram ICMP socket with that library
# preloaded, which holds each send back until a report has landed on the
# socket whenever one is on its way.
#
# With WINE_PREFIX the Windows build runs under Wine in that prefix. Wine
# sends echoes from its device process, so its server and every Wine
# program start inside the namespace (after any server of that prefix has
# been stopped) and the server is stopped again at the end. Each scenario
# gets a Wine server of its own: what one Wine session holds (echoes that a
# trace left on their way, its device process, a new prefix still being
# set up in the background) never reaches the next scenario.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/harness.sh"

binary=$1
program=$2
prefix=${3:-}
race_library=${4:-}
work=$(mktemp -d)
netns=vexo-trace-path-$$
path_pid=
wineserver=

cleanup() {
  [[ -n $wineserver ]] && WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null
  [[ -n $path_pid ]] && kill "$path_pid" 2>/dev/null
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

run=("$binary")
vexo=("$program")
if [[ -n $prefix ]]; then
    use_wine "$prefix"
  "$wineserver" -k 2>/dev/null
  "$wineserver" -w 2>/dev/null
  run=("$wine" "$binary")
  vexo=("$wine" "$program")
  # The first program makes the prefix when it is new, which takes a while;
  # it runs inside the namespace, so the server it starts is there too.
  # Setting up a new prefix goes on after it, until its server ends.
  "${inside[@]}" "${run[@]}" 2>/dev/null >/dev/null </dev/null
  "${inside[@]}" "$wineserver" -w 2>/dev/null
fi

# Ends the Wine session of the scenario before, and waits for its end.
new_wine_session() {
  if [[ -n $wineserver ]]; then
    "$wineserver" -k 2>/dev/null
    "$wineserver" -w 2>/dev/null
  fi
}

# Starts the scripted path with the given options, in place of the last one,
# and a new Wine session for the scenario that follows.
path() {
  new_wine_session
  if [[ -n $path_pid ]]; then
    kill "$path_pid" 2>/dev/null
    wait "$path_pid" 2>/dev/null
  fi
  coproc PATHS { exec "${inside[@]}" python3 -u "$here/hop_network.py" vexo0 10.77.0.2 \
    --log "$work/path.log" --delay-ms 40 "$@" 2>&1; }
  path_pid=$PATHS_PID
  local state=
  read -r -t 20 state <&"${PATHS[0]}"
  [[ $state == ready ]]
}

# Runs the trace with the given arguments; its output (carriage returns
# dropped) is in $out, the time Tracert took in $took.
trace() {
  out=$(timeout 60 "${inside[@]}" "${run[@]}" 10.77.0.2 "$@" </dev/null 2>"$work/stderr" | tr -d '\r')
  took=$(sed -n 's/^took_ms: //p' <<<"$out")
  out=$(sed '/^took_ms: /d' <<<"$out")
  [[ -n $took ]] || took=999999
}

# How many echo requests reached the path before it sent its first answer.
# One after another, that is one; in flight together, as many as were sent
# within the answers' delay.
requests_before_first_answer() {
  sed '/^answer /q' "$work/path.log" | grep -c '^request '
}

describe_failure() {
  echo "  took: ${took:-} ms"
  echo "  output:"
  sed 's/^/    /' <<<"${out:-}"
  [[ -s $work/stderr ]] && sed 's/^/    stderr: /' "$work/stderr"
}

# A hop line with its round trip, whatever it is, as a pattern: "<1 ms" or
# whole milliseconds, right-aligned in eight columns.
time_pattern='( {3}<1 ms| *[0-9]+ ms)'
router() { printf '%3d  %s  10.78.0.%d' "$1" "TIME" "$1"; }
destination() { printf '%3d  %s  10.77.0.2' "$1" "TIME"; }
silent_hop() { printf '%3d         *  Request timed out.' "$1"; }

# Whether $out matches the expected lines, where TIME stands for a round
# trip in its eight columns.
matches() {
  local expected=$1 pattern
  pattern=$(printf '%s\n' "$expected" | sed -e 's/[][().*+?^$|\\]/\\&/g' -e "s/TIME/${time_pattern//\\/\\\\}/g")
  local got_lines want_lines
  got_lines=$(wc -l <<<"$out")
  want_lines=$(wc -l <<<"$expected")
  [[ $got_lines == "$want_lines" ]] || return 1
  paste -d '\n' <(printf '%s\n' "$out") <(printf '%s\n' "$pattern") |
    while IFS= read -r line && IFS= read -r want; do
      [[ $line =~ ^${want}$ ]] || { echo "  line: \"$line\" against /^$want\$/"; exit 1; }
    done
}

header='Tracing route to 10.77.0.2 (max 30 hops):'

# A destination at hop 9 behind three silent routers: hop by hop about
# 3 x 1000 ms + 9 x the answers' delay; in flight together, one time-out and
# a little. The answers come after 200 ms, so that every hop up to the
# destination is on its way before the first of them.
expect "silent middle: path ready" path --hops 9 --silent-hops 3,4,5 --delay-ms 200
trace 1000 30 5
expected="$header
$(router 1)
$(router 2)
$(silent_hop 3)
$(silent_hop 4)
$(silent_hop 5)
$(router 6)
$(router 7)
$(router 8)
$(destination 9)
Trace complete.
summary: Reached at hop 9, DEST
status: 2
address: 10.77.0.2"
dest_time=$(sed -n 's/^ *9 *\([^ ].*ms\)  10.77.0.2$/\1/p' <<<"$out")
check "silent middle: lines, summary, status" 'matches "${expected/DEST/$dest_time}"'
check "silent middle: every hop on its way before the first answer ($took ms)" \
  '(($(requests_before_first_answer) >= 9))'

# A path that goes silent after hop 2: hop by hop 5 x 1000 ms + 2 x 200 ms.
expect "silent tail: path ready" path --hops 30 --silent-from 3 --delay-ms 200
trace 1000 30 5
expected="$header
$(router 1)
$(router 2)
$(silent_hop 3)
$(silent_hop 4)
$(silent_hop 5)
$(silent_hop 6)
$(silent_hop 7)
No reply for 5 hops in a row; trace stopped.
summary: No reply after hop 2
status: 4
address: 10.77.0.2"
check "silent tail: lines, summary, status" 'matches "$expected"'
check "silent tail: the silent hops on their way together ($took ms)" \
  '(($(requests_before_first_answer) >= 7))'

# Thirty hops, none silent. The answers come after 200 ms, so that the
# second hop is on its way before the first answer even where starting an
# echo is slow (Wine on a busy machine took longer than 40 ms).
expect "30 hops: path ready" path --hops 30 --delay-ms 200
trace 1000 30 5
expected=$header
for hop in $(seq 29); do expected+=$'\n'$(router "$hop"); done
expected+=$'\n'"$(destination 30)
Trace complete.
summary: Reached at hop 30, DEST
status: 2
address: 10.77.0.2"
dest_time=$(sed -n 's/^ *30 *\([^ ].*ms\)  10.77.0.2$/\1/p' <<<"$out")
check "30 hops: lines, summary, status" 'matches "${expected/DEST/$dest_time}"'
check "30 hops: more than one hop on its way at a time ($took ms)" \
  '(($(requests_before_first_answer) >= 2))'

# Every answer comes after its echo's time-out: the answers to the first
# hops arrive while later hops are on their way, and must not count for
# any hop.
expect "late answers: path ready" path --hops 30 --delay-ms 400
trace 300 30 20
expected=$header
for hop in $(seq 20); do expected+=$'\n'$(silent_hop "$hop"); done
expected+=$'\n'"No reply for 20 hops in a row; trace stopped.
summary: No reply after hop 0
status: 4
address: 10.77.0.2"
check "late answers: every hop silent" 'matches "$expected"'

# Stop while hops are in flight: hops 1 and 2 answer, 3 and up are on their
# way and silent; the lowest of them is not waited for: its line says it
# had no answer, and the result is Stopped. A ping on the silent path stops
# the same way during its first echo. However long the time-out, the
# report comes within half a second of the stop.
stop_trace="$header
$(router 1)
$(router 2)
$(silent_hop 3)
summary: Stopped (hop 3)
status: 5
address: 10.77.0.2"
stop_ping="Ping 10.77.0.2 (4 times, timeout 20000 ms):
Request timed out.
summary: Stopped (0/1 received)
status: 5
address: 10.77.0.2"
# name | path options | trace arguments | stop after (ms) | expected output
stop_cases=(
  "stop|--hops 30 --silent-from 3|1000 30 30|300|stop_trace"
  "stop, 20 s time-out|--hops 30 --silent-from 3|20000 30 30|1000|stop_trace"
  "stop a ping, 20 s time-out|--silent|20000 30 5 --ping 4|1000|stop_ping"
)
for case in "${stop_cases[@]}"; do
  IFS='|' read -r name path_options trace_arguments stop_ms expected_name <<<"$case"
  # shellcheck disable=SC2086 # Word splitting of the options is wanted.
  expect "$name: path ready" path $path_options
  # shellcheck disable=SC2086
  trace $trace_arguments --cancel-after-ms "$stop_ms"
  expected=${!expected_name}
  check "$name: what finished, and the echo in flight unanswered" 'matches "$expected"'
  check "$name: report within 500 ms of the stop ($took ms)" '((took - stop_ms < 500))'
done

# A datagram ICMP socket fails a send with the error of the last router
# report it was given. With the reports made to land before every send
# that has one to come, and answers passing one another, the trace still
# reaches the destination: a report of an earlier hop, whether time
# exceeded or a redirect, never ends it.
if [[ -n $race_library ]]; then
  ip netns exec "$netns" sysctl -q -w net.ipv4.ping_group_range="0 2147483647"
  race_expected=$header
  for hop in $(seq 29); do race_expected+=$'\n'$(router "$hop"); done
  race_expected+=$'\n'"$(destination 30)
Trace complete.
summary: Reached at hop 30, DEST
status: 2
address: 10.77.0.2"
  for case in "time exceeded|" "redirect|--redirect"; do
    IFS='|' read -r name path_options <<<"$case"
    name="reports racing the sends, $name"
    # shellcheck disable=SC2086 # Word splitting of the options is wanted.
    expect "$name: path ready" path --hops 30 --jitter-ms 40 $path_options
    # Under AddressSanitizer its runtime is not the first library any more;
    # it still comes before any code runs.
    run=(env LD_PRELOAD="$race_library"
      ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$binary")
    trace 1000 30 5
    run=("$binary")
    dest_time=$(sed -n 's/^ *30 *\([^ ].*ms\)  10.77.0.2$/\1/p' <<<"$out")
    check "$name: lines, summary, status" 'matches "${race_expected/DEST/$dest_time}"'
  done
  ip netns exec "$netns" sysctl -q -w net.ipv4.ping_group_range="1 0"
fi

# The program in text mode: two traces take turns on the trace slot, each
# on a task thread of its own, beside a ping; every echo ends, and the
# program with them.
expect "program: path ready" path --silent
cat >"$work/vexo.yaml" <<'YAML'
language: en
public_ip_services: ["http://127.0.0.1:9/ip"]
profiles:
  - name: "Silent path"
    checks:
      - {type: tracert, name: "First", host: "10.77.0.2", timeout_ms: 1000}
      - {type: ping, name: "Ping", host: "10.77.0.2", count: 3, timeout_ms: 1000}
      - {type: tracert, name: "Second", host: "10.77.0.2", timeout_ms: 1000}
YAML
out=$(HTTPS_PROXY=http://127.0.0.1:9 HTTP_PROXY=http://127.0.0.1:9 timeout 90 "${inside[@]}" \
  "${vexo[@]}" --cli --config "$work/vexo.yaml" --profile "Silent path" </dev/null 2>"$work/stderr" |
  tr -d '\r')
took=
check "program: both traces and the ping end" \
  '[[ $out == *"✘ Fail [Tracert] First (10.77.0.2): No reply after hop 0"* &&
     $out == *"✘ Fail [Ping] Ping (10.77.0.2): 0/3 received (timed out)"* &&
     $out == *"✘ Fail [Tracert] Second (10.77.0.2): No reply after hop 0"* ]]'

finish "trace on a scripted path${prefix:+ under Wine}"
