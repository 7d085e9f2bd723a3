#!/usr/bin/env bash
# Measures the window under Wine on a virtual display (not a test: it only
# reports figures):
#  - responsiveness: while an update waits on a lookup service that never
#    answers, a second program sends the window an empty message every 10 ms
#    and reports the worst and the median round trip;
#  - start-up: from process start to the window's first paint (the program
#    waits for input) and to its window being visible, beside three
#    yardsticks under the same Wine: a minimal Win32 window program; the
#    same with the program's manifest, the fonts of the language in force
#    and one common control (what Wine makes any such window pay); and that
#    with the native controls of the first page at fixed places (what Wine
#    makes a window of that many controls pay); the
#    program's own start-up trace gives the time of each of its phases, and
#    round trips to the window from the moment it is drawn until its first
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
# "lookup,startup,run") the measurements made; BEFORE names another build's
# vexo.exe whose start-up is measured beside this one's, runs taking turns.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/windows}
runs=${RUNS:-5}
parts=${PARTS:-lookup,startup,run}
before=${BEFORE:-}
part() { [[ ,$parts, == *",$1,"* ]]; }
for f in vexo.exe vexo_minimal_window.exe vexo_font_window.exe tests/vexo_window_driver.exe; do
  [[ -e $build/$f ]] || { echo "bench-window: build $f first" >&2; exit 1; }
done

prefix=$build/wine-prefix-bench
exec 8>"$prefix.lock"
flock 8
bash "$root/tests/gui/support/prepare_prefix.sh" "$prefix" x11 96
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
if [[ -n $before ]]; then
  mkdir -p "$work/app/before"
  cp "$before" "$work/app/before/vexo.exe"
fi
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
  echo "== start-up, $runs runs each, taking turns (ms from process start; load average $(cut -d' ' -f1-3 /proc/loadavg))"
  # Each program: its key, window class, how long it stays open after its
  # first paint (the program's trace goes on to the end of its first
  # update) and its command line.
  programs=(minimal fonts controls vexo)
  [[ -n $before ]] && programs+=(before)
  launch_of() {
    case $1 in
      minimal) echo VexoMinimalWindow 0 "$work/app/vexo_minimal_window.exe" ;;
      fonts | controls) echo VexoFontWindow 0 "$work/app/vexo_font_window.exe" ;;
      vexo) echo VexoMainWindow 2000 "$work/app/vexo.exe" ;;
      before) echo VexoMainWindow 2000 "$work/app/before/vexo.exe" ;;
    esac
  }
  for i in $(seq "$runs"); do
    for key in "${programs[@]}"; do
      read -r class stay program <<<"$(launch_of "$key")"
      extra=()
      [[ $key == fonts ]] && extra=("$font")
      [[ $key == controls ]] && extra=(--controls "$font")
      [[ $key == vexo || $key == before ]] && extra=(--config "$work/normal.yaml")
      # Wine's drive Z: is the root of the file system.
      trace="Z:${work//\//\\}\\trace-$key-$i.txt"
      VEXO_STARTUP_TRACE=$trace drive launch-stay "$class" 30000 "$stay" "$program" "${extra[@]}" \
        >>"$work/launch-$key"
    done
  done
  python3 - "$work" "$runs" "$font" "${programs[@]}" <<'PY'
import statistics, sys
work, runs, font, keys = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
names = {"minimal": "minimal", "fonts": f"fonts ({font})", "controls": "fonts + controls", "vexo": "vexo",
         "before": "vexo (before)"}
# Medians, and the best runs: on a machine others use, the best run is
# the one least disturbed.
idle, visible, best_idle, best_visible = {}, {}, {}, {}
for key in keys:
    rows = [line.split() for line in open(f"{work}/launch-{key}") if line.startswith("idle")]
    idle[key] = statistics.median(float(r[1]) for r in rows)
    visible[key] = statistics.median(float(r[4]) for r in rows)
    best_idle[key] = min(float(r[1]) for r in rows)
    best_visible[key] = min(float(r[4]) for r in rows)
    print(f"{names[key]:<20} first paint done (input idle): median {idle[key]:.1f} ms "
          f"(best {best_idle[key]:.1f}), visible: median {visible[key]:.1f} ms "
          f"(best {best_visible[key]:.1f})")
    print(f"{'':<20} idle runs: {' '.join(r[1] for r in rows)}")

# Each trace gives, per phase, the time from process start and the step
# from the phase before it in the same run; both are summed up by medians.
def trace(key):
    at, step = {}, {}
    for i in range(1, runs + 1):
        try:
            lines = open(f"{work}/trace-{key}-{i}.txt").read().splitlines()
        except OSError:
            continue
        previous = 0.0
        for line in lines:
            value, _, name = line.split(None, 2)
            at.setdefault(name, []).append(float(value))
            step.setdefault(name, []).append(float(value) - previous)
            previous = float(value)
    return {name: (statistics.median(at[name]), statistics.median(step[name])) for name in at}

traces = {key: trace(key) for key in keys}
order = list({name for t in traces.values() for name in t})
order.sort(key=lambda n: traces["vexo"].get(n, min(t[n] for t in traces.values() if n in t))[0])
print("-- start-up traces: median ms from process start (median step from the phase before)")
print(f"  {'phase':<18}" + "".join(f"{names[k]:>24}" for k in keys))
for name in order:
    cells = [f"{traces[k][name][0]:9.1f} (+{traces[k][name][1]:6.1f})" if name in traces[k] else ""
             for k in keys]
    print(f"  {name:<18}" + "".join(f"{c:>24}" for c in cells))
print(f"-- ratios (input idle): vexo / minimal {idle['vexo'] / idle['minimal']:.2f}, "
      f"vexo / fonts {idle['vexo'] / idle['fonts']:.2f}, fonts / minimal {idle['fonts'] / idle['minimal']:.2f}, "
      f"vexo / controls {idle['vexo'] / idle['controls']:.2f}, controls / minimal {idle['controls'] / idle['minimal']:.2f}"
      + (f"; before / minimal {idle['before'] / idle['minimal']:.2f}" if "before" in idle else ""))
def traced(key, phase):
    return traces.get(key, {}).get(phase, (None,))[0]
if all(traced(k, "first-paint") for k in ("minimal", "fonts", "vexo")):
    paint = {k: traced(k, "first-paint") for k in keys if traced(k, "first-paint")}
    print(f"-- ratios (traced first paint): vexo / minimal {paint['vexo'] / paint['minimal']:.2f}, "
          f"vexo / fonts {paint['vexo'] / paint['fonts']:.2f}"
          + (f"; before / minimal {paint['before'] / paint['minimal']:.2f}" if "before" in paint else "")
          + f"; shown: vexo {traced('vexo', 'shown') - traced('minimal', 'shown'):+.1f} ms beside the minimal window")
print(f"-- best runs (input idle): vexo / minimal {best_idle['vexo'] / best_idle['minimal']:.2f}, "
      f"vexo / fonts {best_idle['vexo'] / best_idle['fonts']:.2f}"
      + (f"; before / minimal {best_idle['before'] / best_idle['minimal']:.2f}" if "before" in idle else "")
      + f"; visible: vexo {best_visible['vexo'] - best_visible['minimal']:+.1f} ms beside the minimal window")
print(f"-- visible: vexo {visible['vexo'] - visible['minimal']:+.1f} ms beside the minimal window"
      + (f", before {visible['before'] - visible['minimal']:+.1f} ms" if "before" in visible else ""))
PY

  echo "== round trips from the moment the window is drawn (WM_NULL every 5 ms for 3 s: the start's last steps and the first update)"
  for key in minimal vexo; do
    read -r class _ program <<<"$(launch_of "$key")"
    extra=()
    [[ $key == vexo ]] && extra=(--config "$work/normal.yaml")
    for _ in 1 2 3; do
      printf '%-8s ' "$key"
      drive launch-ping "$class" 3000 5 "$program" "${extra[@]}"
    done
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
