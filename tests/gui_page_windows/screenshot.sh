#!/usr/bin/env bash
# Takes a picture of the window's test page after a run of a profile on this
# machine's loopback (a ping, a TCP connect to a listener and one to a
# closed port), under Wine on a virtual X display:
#
#   screenshot.sh vexo.exe window_driver.exe PREFIX PICTURE.png
set -uo pipefail

program=$1
driver_exe=$2
prefix=$3
picture=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

work=$(mktemp -d)
mkdir -p "$work/app" "$(dirname "$picture")"
cp "$program" "$work/app/vexo.exe"
cp "$driver_exe" "$work/app/driver.exe"

exec 8>"$prefix.lock"
flock 8
bash "$here/../gui_windows/prepare_prefix.sh" "$prefix" x11 96 || exit 1
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
if command -v wine64 >/dev/null 2>&1; then wine=$(command -v wine64); else wine=/usr/lib/wine/wine64; fi
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
# Nothing may leave the machine.
export HTTPS_PROXY=http://127.0.0.1:9 HTTP_PROXY=http://127.0.0.1:9 NO_PROXY=127.0.0.1

pids=()
cleanup() {
  "$wineserver" -k 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

exec 7> >(cat >"$work/display")
Xvfb -displayfd 7 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 7>&-
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display")
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)

# A listener for the TCP item; the closed port is one nobody listens on.
coproc LISTENER {
  exec python3 -c '
import socket, sys
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(8)
c = socket.socket(); c.bind(("127.0.0.1", 0))
print(s.getsockname()[1], c.getsockname()[1], flush=True)
while True:
    conn, _ = s.accept(); conn.close()
'
}
read -r open_port closed_port <&"${LISTENER[0]}"
pids+=("$LISTENER_PID")

cat >"$work/app/vexo.yaml" <<YAML
title: "Picture"
language: en
refresh_seconds: 0
public_ip_services: ["http://127.0.0.1:9/ip"]
profiles:
  - name: "Loopback"
    checks:
      - type: ping
        name: "This machine"
        host: "127.0.0.1"
      - type: tcp
        host: "127.0.0.1"
        port: $open_port
      - type: tcp
        name: "Closed port"
        host: "127.0.0.1"
        port: $closed_port
YAML

drive() { "$wine" "$work/app/driver.exe" "$@"; }
"$wine" "$work/app/vexo.exe" --config "$work/app/vexo.yaml" >"$work/window.log" 2>&1 </dev/null &
drive wait-window 30000 || { echo "screenshot: the window did not open" >&2; exit 1; }
drive wait status = "[Velmar] Vexo developers" 30000
window=$(xdotool search --sync --onlyvisible --name "^Picture\$" | head -n1)
# The second tab, as the mouse selects it (its middle at 96 DPI).
xdotool mousemove --window "$window" 235 28 click 1
sleep 0.5
# The Run button of the test page.
drive click 1509
# The end of the run flashes the session's header in the status line.
drive wait status '~' "Network test" 60000 || echo "screenshot: the run did not end" >&2
sleep 0.3
import -window "$window" "$picture" 2>/dev/null
[[ -s $picture ]] && echo "$picture"
