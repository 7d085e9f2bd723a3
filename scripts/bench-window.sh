#!/usr/bin/env bash
# Measures the window under Wine on a virtual display (not a test: it only
# reports figures):
#  - responsiveness: while an update waits on a lookup service that never
#    answers, a second program sends the window an empty message every 10 ms
#    and reports the worst and the median round trip;
#  - start-up: from process start to the window's first paint (the program
#    waits for input) and to its window being visible, beside two
#    yardsticks under the same Wine: a minimal Win32 window program, and the
#    same with the program's manifest, the fonts of the language in force
#    and one common control (what Wine makes any such window pay); the
#    program's own start-up trace gives the time of each of its phases, and
#    round trips to the window from the moment it shows until its first
#    update is done;
#  - responsiveness while a profile of 30 items runs on the test page, among
#    them a 30-hop route trace whose report is rewritten at every hop. The
#    path is scripted behind a TUN device in a network namespace of the
#    benchmark's own (needs root; skipped otherwise), so nothing leaves the
#    machine.
#
#   scripts/bench-window.sh [BUILD_DIR]   (default build/windows)
#
# RUNS (default 5) sets the number of start-up runs; PARTS (default
# "lookup,startup,run") the measurements made.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/windows}
runs=${RUNS:-5}
parts=${PARTS:-lookup,startup,run}
part() { [[ ,$parts, == *",$1,"* ]]; }
for f in vexo.exe vexo_minimal_window.exe vexo_font_window.exe tests/vexo_window_driver.exe; do
  [[ -e $build/$f ]] || { echo "bench-window: build $f first" >&2; exit 1; }
done

prefix=$build/wine-prefix-bench
exec 8>"$prefix.lock"
flock 8
bash "$root/tests/gui_windows/prepare_prefix.sh" "$prefix" x11 96
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
export HTTPS_PROXY=http://127.0.0.1:9 HTTP_PROXY=http://127.0.0.1:9 NO_PROXY=127.0.0.1
if command -v wine64 >/dev/null 2>&1; then wine=$(command -v wine64); else wine=/usr/lib/wine/wine64; fi
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

work=$(mktemp -d)
pids=()
netns=
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  [[ -n $netns ]] && ip netns delete "$netns" 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/app"
cp "$build/vexo.exe" "$build/vexo_minimal_window.exe" "$build/vexo_font_window.exe" "$work/app/"
cp "$build/tests/vexo_window_driver.exe" "$work/app/driver.exe"
# Every Wine program runs through this prefix: empty, or the namespace.
inside=()
drive() { "${inside[@]}" "$wine" "$work/app/driver.exe" "$@"; }

display=90
while [[ -e /tmp/.X11-unix/X$display ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=:$display
for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)

# A lookup service that takes connections and never answers.
python3 -u -c '
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(64)
print(s.getsockname()[1])
held = []
while True:
    held.append(s.accept()[0])
' >"$work/silent-port" &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/silent-port ]] && break; sleep 0.1; done
read -r silent_port <"$work/silent-port"
coproc SERVER { exec python3 "$root/tests/e2e/lookup_server.py" 203.0.113.7; }
read -r port _ <&"${SERVER[0]}"
pids+=("$SERVER_PID")

cat >"$work/silent.yaml" <<YAML
language: en
public_ip_services: ["http://127.0.0.1:$silent_port/ip"]
public_ip_timeout_seconds: 120
YAML
cat >"$work/normal.yaml" <<YAML
language: en
public_ip_services: ["http://127.0.0.1:$port/ip"]
YAML

# Warm the server and the caches once, so that every run below starts alike.
drive launch VexoMinimalWindow 30000 "$work/app/vexo_minimal_window.exe" >/dev/null || true

if part lookup; then
echo "== responsiveness while the lookup waits (WM_NULL every 10 ms for 10 s)"
"$wine" "$work/app/vexo.exe" --config "$work/silent.yaml" >/dev/null 2>&1 &
vexo_pid=$!
drive wait-window 60000
# The local rows are shown; the public address row waits on the service.
drive wait 1200 != "Loading…" 30000 || true
drive wait 1201 = "Loading…" 1000 || echo "(the public address row is not waiting)"
drive ping 10000 10
drive wait 1201 = "Loading…" 1000 && echo "(the public address row still waited on the service)"
drive close
wait "$vexo_pid" 2>/dev/null || true

echo "== the same round trips to an idle minimal window program, for comparison"
"$wine" "$work/app/vexo_minimal_window.exe" >/dev/null 2>&1 &
minimal_pid=$!
for _ in $(seq 100); do
  drive ping 10 10 VexoMinimalWindow >/dev/null 2>&1 && break
  sleep 0.2
done
drive ping 10000 10 VexoMinimalWindow
kill "$minimal_pid" 2>/dev/null || true
wait "$minimal_pid" 2>/dev/null || true

fi

if part startup; then
  # The interface font of the language the benchmark runs in.
  font=$(sed -n 's/^ *font: *"\(.*\)"/\1/p' "$root/src/i18n/language/en.yaml")
  echo "== start-up, $runs runs each (ms from process start; load average $(cut -d' ' -f1-3 /proc/loadavg))"
  median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
  declare -A idle_of visible_of
  measure() {
    local name=$1 class=$2
    shift 2
    : >"$work/idle"
    : >"$work/visible"
    for i in $(seq "$runs"); do
      # Wine's drive Z: is the root of the file system.
      trace="Z:${work//\//\\}\\trace-$name-$i.txt"
      line=$(VEXO_STARTUP_TRACE=$trace drive launch "$class" 30000 "$@")
      awk '{ print $2 }' <<<"$line" >>"$work/idle"
      awk '{ print $5 }' <<<"$line" >>"$work/visible"
    done
    idle_of[$name]=$(median <"$work/idle")
    visible_of[$name]=$(median <"$work/visible")
    printf '%-20s first paint done (input idle): median %s ms, visible: median %s ms\n' \
      "$name" "${idle_of[$name]}" "${visible_of[$name]}"
    printf '%-20s idle runs: %s\n' "" "$(tr '\n' ' ' <"$work/idle")"
  }
  measure minimal VexoMinimalWindow "$work/app/vexo_minimal_window.exe"
  measure "fonts ($font)" VexoFontWindow "$work/app/vexo_font_window.exe" "$font"
  measure vexo VexoMainWindow "$work/app/vexo.exe" --config "$work/normal.yaml"

  echo "-- the program's start-up trace: median of each phase (ms from process start) and the step to it"
  python3 - "$work" "$runs" <<'PY'
import statistics, sys
work, runs = sys.argv[1], int(sys.argv[2])
phases, times = [], {}
for i in range(1, runs + 1):
    try:
        lines = open(f"{work}/trace-vexo-{i}.txt").read().splitlines()
    except OSError:
        continue
    for line in lines:
        value, _, name = line.split(None, 2)
        if name not in times:
            phases.append(name)
            times[name] = []
        times[name].append(float(value))
previous = 0.0
for name in sorted(phases, key=lambda n: statistics.median(times[n])):
    m = statistics.median(times[name])
    print(f"  {name:<20} {m:8.1f} ms   +{m - previous:6.1f} ms")
    previous = m
PY
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
  printf -- '-- ratios (input idle): vexo / minimal %s, vexo / fonts %s; fonts / minimal %s\n' \
    "$(ratio "${idle_of[vexo]}" "${idle_of[minimal]}")" \
    "$(ratio "${idle_of[vexo]}" "${idle_of["fonts ($font)"]}")" \
    "$(ratio "${idle_of["fonts ($font)"]}" "${idle_of[minimal]}")"
  printf -- '-- visible: vexo %s ms after the minimal window\n' \
    "$(awk -v a="${visible_of[vexo]}" -v b="${visible_of[minimal]}" 'BEGIN { printf "%.1f", a - b }')"

  echo "== round trips from the moment the window shows (WM_NULL every 5 ms for 3 s: the start's last steps and the first update)"
  for _ in 1 2 3; do
    drive launch-ping VexoMainWindow 3000 5 "$work/app/vexo.exe" --config "$work/normal.yaml"
  done
fi

if ! part run; then exit 0; fi
echo "== responsiveness while a profile of 30 items runs (WM_NULL every 10 ms for 10 s)"
# Wine sends echo requests from its device process: the server and every
# Wine program start afresh inside the namespace.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
netns=vexo-bench-$$
if ! ip netns add "$netns" 2>/dev/null; then
  netns=
  echo "(skipped: a network namespace needs root)"
  exit 0
fi
inside=(ip netns exec "$netns")
ip -n "$netns" link set lo up
coproc PATHS { exec "${inside[@]}" python3 -u "$root/tests/e2e/hop_network.py" vexo0 10.77.0.2 \
  --hops 30 --delay-ms 350 2>&1; }
read -r _ <&"${PATHS[0]}"
pids+=("$PATHS_PID")
coproc PORTS { exec "${inside[@]}" python3 "$root/tests/e2e/tcp_ports.py"; }
read -r open_port _ <&"${PORTS[0]}"
pids+=("$PORTS_PID")
{
  cat <<YAML
language: en
refresh_seconds: 0
public_ip_services: ["http://127.0.0.1:9/ip"]
profiles:
  - name: "Thirty"
    checks:
      - type: tracert
        name: "Thirty hops"
        host: "10.77.0.2"
YAML
  for i in $(seq 10); do
    printf '      - {type: ping, name: "Ping %d", host: "127.0.0.1"}\n' "$i"
    printf '      - {type: tcp, name: "TCP %d", host: "127.0.0.1", port: %d}\n' "$i" "$open_port"
  done
  for i in $(seq 9); do
    printf '      - {type: dns, name: "DNS %d", host: "localhost"}\n' "$i"
  done
} >"$work/thirty.yaml"
"${inside[@]}" "$wine" "$work/app/vexo.exe" --config "$work/thirty.yaml" >/dev/null 2>&1 &
vexo_pid=$!
drive wait-window 60000
drive wait status '~' "Vexo" 30000 >/dev/null || true
window=$(xdotool search --sync --onlyvisible --class "vexo.exe" | head -n1)
xdotool windowactivate --sync "$window" key ctrl+Tab
sleep 0.5
drive click 1509
drive ping 10000 10
drive wait 1512 "~" "(finished" 1 >/dev/null 2>&1 &&
  echo "(the run had finished when the measurement ended)" ||
  echo "(the run was still going when the measurement ended)"
drive wait 1512 '~' "(finished" 60000 >/dev/null || true
drive text 1512 | tr -d '\r' | grep -E "^(== |.*\\[Tracert\\])" | head -n2
drive close
wait "$vexo_pid" 2>/dev/null || true
