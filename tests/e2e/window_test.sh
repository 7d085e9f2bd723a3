#!/usr/bin/env bash
# Runs the program's window under Wine on a virtual X display and drives it
# from outside, as a user would: the rows against what text mode prints, a
# refresh that re-reads the file, the language switch (also with a file
# that cannot be written), Copy All and the link button. Leaves a picture
# of the window in every language in ARTIFACTS. With the console companion
# vexo.com, also its window road: it starts this vexo.exe, which opens.
#
#   window_test.sh vexo.exe window_driver.exe PREFIX ARTIFACTS [vexo.com]
set -uo pipefail

program=$1
driver_exe=$2
prefix=$3
artifacts=$4
companion=${5:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/harness.sh"

for tool in Xvfb openbox xdotool import convert python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "window_test: $tool is missing (run scripts/setup.sh)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
mkdir -p "$work/app" "$work/conf" "$work/bin" "$artifacts"
# Pictures of an earlier run must not pass for this one.
rm -f "$artifacts"/window-*.png
cp "$program" "$work/app/vexo.exe"
cp "$driver_exe" "$work/app/driver.exe"
[[ -n $companion ]] && cp "$companion" "$work/app/vexo.com"

# One test at a time in this prefix; ctest may run others beside it.
window_prefix "$prefix" 96 || exit 1

# Nothing may leave the machine: lookups that would go out meet a proxy
# that refuses at once.
no_traffic_out 127.0.0.1

# The browser: Wine hands web addresses to xdg-open, found on PATH.
cat >"$work/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>"$work/browser.log"
EOF
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

pids=()
netns=
cleanup() {
  "$wineserver" -k 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  [[ -n $netns ]] && ip netns delete "$netns" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_display 1280x1024 "$work" || { echo "no virtual display: $(cat "$work/xvfb.log")" >&2; exit 1; }

coproc SERVER { exec python3 "$here/lookup_server.py" 203.0.113.7; }
read -r port _ <&"${SERVER[0]}"
pids+=("$SERVER_PID")

config=$work/conf/vexo.yaml
cat >"$config" <<YAML
title: "E2E <hostname>"
language: en
refresh_seconds: 0
public_ip_services: ["http://127.0.0.1:$port/ip"]
link_button:
  caption: "Portal"
  url: "HTTP://portal.example/look?ip=<ip>&host=<hostname>"
YAML


# Every Wine program runs through this prefix: empty, or a network
# namespace of the test's own.
inside=()
drive() { "${inside[@]}" "$wine" "$work/app/driver.exe" "$@"; }
credit="[Velmar] Vexo developers"
# The control identifiers the program gives its buttons.
refresh=1001 copy_all=1002 language=1003 link=1004 host_label=1100 host_edit_info=1200

# What text mode prints for the same file.
"$wine" "$work/app/vexo.exe" --cli --config "$config" >"$work/cli.txt" 2>/dev/null </dev/null
cli=$(tr -d '\r' <"$work/cli.txt")
cli_value() { printf '%s\n' "$cli" | sed -n "s/^$1: //p" | head -n1; }
check "text mode finds the lookup service" '[[ $(cli_value "Public IP") == 203.0.113.7 ]]'

# Started with its start-up trace (Wine's drive Z: is the root of the file
# system).
VEXO_STARTUP_TRACE="Z:${work//\//\\}\\trace.txt" \
  "$wine" "$work/app/vexo.exe" --config "$config" >"$work/window.log" 2>&1 </dev/null &
window_pid=$!
expect "window opens" drive wait-window 30000
expect "first update ends with the credit" drive wait status = "$credit" 30000

# The trace: one line per phase, in the order of their times, the phases of
# the start in the order the start reaches them; the first update's work
# begins only once the window is drawn, and the check page waits until it is
# needed.
eventually "start-up trace ends with the first update" 10 'grep -q " update-ended$" "$work/trace.txt"'
check "start-up trace" 'python3 - "$work/trace.txt" <<'"'"'PY'"'"'
import re, sys
lines = open(sys.argv[1]).read().splitlines()
times, names = [], []
for line in lines:
    m = re.fullmatch(r" *(\d+\.\d) ms  ([a-z-]+)", line)
    if not m:
        sys.exit(f"not a trace line: {line!r}")
    times.append(float(m[1]))
    names.append(m[2])
if times != sorted(times) or len(set(names)) != len(names):
    sys.exit(f"not one line per phase in time order: {lines}")
start = ["entry", "catalog", "guard", "configuration", "common-controls", "fonts", "window",
         "layout", "shown", "first-paint", "painted", "update-started", "local-shown",
         "update-ended"]
if [n for n in names if n in start] != start:
    sys.exit(f"phases out of order or missing: {names}")
if not names.index("painted") < names.index("network-libraries") < names.index("local-shown"):
    sys.exit(f"network libraries set up before the first paint: {names}")
if "check-page" in names:
    sys.exit(f"the check page was made before it was needed: {names}")
PY'

# The rows show what text mode prints.
rows=$(drive rows)
row() { printf '%s\n' "$rows" | awk -F'\t' -v k="$1" '$1 == k { print $2 }'; }
for label in Computer "Public IP" "Local IP" "Adapter model" "Local MAC" "Gateway IP" \
             "Gateway MAC" DNS; do
  check "row $label" '[[ -n "$(row "$label")" && "$(row "$label")" == "$(cli_value "$label")" ]]'
done
host=$(cli_value Computer)
check "title expands the host name" '[[ $(drive text title) == "E2E $host" ]]'
import -window "$(xdotool search --sync --onlyvisible --name "^E2E $host\$" | head -n1)" \
  "$artifacts/window-first.png" 2>/dev/null

# F5 reads the file again.
sed -i 's/^title: .*/title: "Changed <hostname>"/' "$config"
drive key F5
expect "F5 shows the changed title" drive wait title = "Changed $host" 15000
drive wait status = "$credit" 30000

# Copy All puts the information report on the clipboard, as text mode
# prints it (the collection time aside).
"$wine" "$work/app/vexo.exe" --cli --config "$config" >"$work/cli2.txt" 2>/dev/null </dev/null
strip_time() { tr -d '\r' <"$1" | sed '1s/\] .*$/]/'; }
drive click $copy_all
eventually "copy all copies the information report" 15 \
  'drive clipboard >"$work/clipboard.txt"; [[ -s $work/clipboard.txt && "$(strip_time "$work/clipboard.txt")" == "$(strip_time "$work/cli2.txt")" ]]'

# The link opens in the browser with its placeholders filled in and the
# scheme as the URL parser writes it.
drive click $link
eventually "link opens the expanded address" 10 \
  '[[ $(cat "$work/browser.log" 2>/dev/null) == "http://portal.example/look?ip=$(cli_value "Local IP")&host=$host" ]]'

# The test page. Profiles are added to the file and read again with F5.
coproc PORTS { exec python3 "$here/tcp_ports.py"; }
read -r open_port hanging_port closed_port <&"${PORTS[0]}"
pids+=("$PORTS_PID")
cat >>"$config" <<YAML
profiles:
  - name: "Quick"
    checks:
      - type: tcp
        name: "Listener"
        host: "127.0.0.1"
        port: $open_port
  - name: "Slow"
    checks:
      - type: tcp
        name: "Open"
        host: "127.0.0.1"
        port: $open_port
YAML
# Four connections at a time: four of these run and never finish, three
# wait for their turn.
for i in 1 2 3 4 5 6 7; do
  cat >>"$config" <<YAML
      - type: tcp
        name: "Never answers $i"
        host: "127.0.0.1"
        port: $hanging_port
        timeout_ms: 120000
YAML
done
drive key F5
drive wait status = "$credit" 30000
host_edit=1502 ping=1503 tcp=1506 profiles=1508 run=1509 stop=1510 result=1512

# Copy All before any run runs the selected profile first, then copies both
# reports with an empty line between them.
drive click $copy_all
expect "copy all runs the profile first" drive wait $result '~' "[TCP] Listener" 20000
wait_for 10 'drive clipboard >"$work/clipboard-both.txt"; grep -q "Listener" "$work/clipboard-both.txt"'
both=$(strip_time "$work/clipboard-both.txt")
check "copy all: the information report, an empty line, the test report" \
  '[[ $both == "$(strip_time "$work/cli2.txt")"$'"'"'\n\n'"'"'* ]]'
test_part=${both#"$(strip_time "$work/cli2.txt")"}
check "copy all: then the test report" '[[ $test_part == *"[TCP] Listener"*Pass* ]]'

window=$(xdotool search --onlyvisible --name "^Changed $host\$" | head -n1)
xdotool windowactivate --sync "$window" key ctrl+Tab
expect "ctrl+tab shows the test page" drive wait-visible $host_edit 10000
drive settext $host_edit 127.0.0.1
drive click $ping
expect "ping 127.0.0.1: Pass" drive wait $result '~' "Sent 4, received 4" 30000
check "ping 127.0.0.1: four replies" \
  '(($(drive text $result | grep -c "Reply from 127.0.0.1") == 4))'
drive settext $host_edit "127.0.0.1:$open_port"
drive click $tcp
expect "tcp to a listener connects" drive wait $result '~' "Connected to 127.0.0.1:$open_port" 20000
drive settext $host_edit "127.0.0.1:$closed_port"
drive click $tcp
expect "tcp to a closed port is refused" drive wait $result '~' "Connection refused (port closed)" 20000
import -window "$window" "$artifacts/window-test-page-after-run.png" 2>/dev/null

# Stop while items cannot finish soon: the waiting ones end Stopped, the
# running connections end as interrupted connections do, failed.
expect "slow profile chosen" drive select $profiles 1
drive click $run
expect "slow profile runs" drive wait $result '~' "[TCP] Open" 20000
drive settle
import -window "$window" "$artifacts/window-test-page-mid-run.png" 2>/dev/null
drive click $stop
expect "stop ends the run" drive wait $result '~' "(finished" 20000
tr -d '\r' <<<"$(drive text $result)" >"$work/stopped.txt"
check "stop: the three waiting items end Stopped" \
  '(($(grep -c "^■ Stopped \[TCP\] Never answers" "$work/stopped.txt") == 3))'
check "stop: the four running connections end interrupted" \
  '(($(grep -c "^✘ Fail \[TCP\] Never answers.*canceled" "$work/stopped.txt") == 4))'
xdotool windowactivate --sync "$window" key ctrl+Tab
expect "ctrl+tab returns to the information page" drive wait-visible $host_edit_info 10000

# Languages in the order of the list (sorted by their own names), each with
# a picture of the window.
languages=(id en vi th my zh-CN zh-TW)
index_of() {
  local i
  for i in "${!languages[@]}"; do [[ ${languages[$i]} == "$1" ]] && echo "$i"; done
}
message() { sed -n "s/^  $2: \"\\(.*\\)\"\$/\\1/p" "$work/app/language/$1.yaml"; }
switch_to() {
  drive click $language
  drive menu "$(index_of "$1")"
}
for tag in id vi th my zh-CN zh-TW en; do
  switch_to "$tag"
  expect "$tag: labels re-translated" drive wait $host_label = "$(message "$tag" row.host)" 30000
  check "$tag: language line written" '[[ $(sed -n "s/^language: *//p" "$config") == "\"$tag\"" ]]'
  drive wait status = "$credit" 30000
  drive wait $refresh '~' "$(message "$tag" btn.refresh)" 5000
  window=$(xdotool search --onlyvisible --name "^Changed $host\$" | head -n1)
  drive settle
  import -window "$window" "$artifacts/window-$tag.png" 2>/dev/null
  check "$tag: screenshot" '[[ -s $artifacts/window-$tag.png ]]'
done

# The open lists of adapters and languages, as pictures of the screen: the
# list lies over the window. Each closes again without a choice.
selector=1007
screen_with_list() {
  local shot=$artifacts/window-$2.png
  drive click "$1"
  expect "$2: list opens" drive wait-list open 10000
  drive settle
  import -window root "$shot" 2>/dev/null
  expect "$2: list closes" drive menu -1
  check "$2: screenshot" '[[ -s $shot ]]'
  expect "$2: list gone" drive wait-list closed 10000
}
screen_with_list $selector adapter-list
screen_with_list $language language-list
check "lists leave the title alone" '[[ $(drive text title) == "Changed $host" ]]'

# Ctrl+Tab shows the test page, blank for now, with its tab and the strip
# under the tabs in the test page's colours; a second one returns.
window=$(xdotool search --onlyvisible --name "^Changed $host\$" | head -n1)
xdotool windowactivate --sync "$window" key ctrl+Tab
expect "ctrl+tab shows the test page again" drive wait-visible $host_edit 10000
pixel() { convert "$artifacts/window-test-page.png" -format "%[hex:p{$1,$2}]" info: 2>/dev/null; }
# Points inside the second tab, inside the first, and on the strip, at 96
# DPI. The picture is taken again until the window shows them, or time is up.
test_page_colours() {
  drive settle
  import -window "$window" "$artifacts/window-test-page.png" 2>/dev/null
  [[ $(pixel 170 14) == 1E8E3E* && $(pixel 20 14) == D9E6F8* && $(pixel 400 51) == 1E8E3E* ]]
}
wait_for 10 test_page_colours
check "test page: its tab selected" '[[ $(pixel 170 14) == 1E8E3E* ]]'
check "test page: the other tab" '[[ $(pixel 20 14) == D9E6F8* ]]'
check "test page: the strip" '[[ $(pixel 400 51) == 1E8E3E* ]]'
xdotool windowactivate --sync "$window" key ctrl+Tab
expect "ctrl+tab returns again" drive wait-visible $host_edit_info 10000

# A file that cannot be written: the language still changes for this run
# and the status line says why it was not saved. The file is read-only,
# and held open by another program too, since Wine lets the superuser
# replace a read-only file.
chmod a-w "$config"
before=$(cat "$config")
drive hold "Z:${config//\//\\}" 60000 >"$work/held" &
holder=$!
for _ in $(seq 100); do [[ -s $work/held ]] && break; sleep 0.1; done
switch_to zh-TW
expect "read-only: language changes anyway" \
  drive wait $host_label = "$(message zh-TW row.host)" 15000
failure=$(message zh-TW lang.save_failed)
expect "read-only: status tells the save failed" drive wait status '~' "${failure%%%s*}" 5000
check "read-only: file unchanged" '[[ "$(cat "$config")" == "$before" ]]'
kill "$holder" 2>/dev/null
chmod u+w "$config"

# One window per session: a second start brings the first to the front,
# restored when it was minimised, and ends with status 0; a copy of the
# program under another name gives up after about three seconds with
# nothing shown; text mode runs beside the window.
expect "second start: status 0" "$wine" "$work/app/vexo.exe" --config "$config" </dev/null
check "second start: still one window, in front" '[[ $(drive state) == "windows=1 iconic=0 front=1" ]]'
drive minimize
eventually "minimised before the second start" 5 '[[ $(drive state) == *iconic=1* ]]'
expect "second start while minimised: status 0" "$wine" "$work/app/vexo.exe" --config "$config" </dev/null
check "second start restores the first window" '[[ $(drive state) == "windows=1 iconic=0 front=1" ]]'
cp "$work/app/vexo.exe" "$work/app/vexo-copy.exe"
started=$(date +%s%N)
expect "copy under another name: status 0" "$wine" "$work/app/vexo-copy.exe" --config "$config" </dev/null
waited=$((($(date +%s%N) - started) / 1000000))
check "copy under another name gives up after about three seconds ($waited ms)" '((waited >= 2800))'
check "copy under another name shows nothing" '[[ $(drive state) == windows=1* ]]'
"$wine" "$work/app/vexo.exe" --cli --config "$config" >"$work/beside.txt" 2>/dev/null </dev/null
check "text mode runs beside the window" '[[ $(tr -d "\r" <"$work/beside.txt") == *"Public IP: 203.0.113.7"* ]]'

# Closing the window ends the program normally.
drive close
expect "window closes with status 0" wait "$window_pid"

# The companion's window road returns at once and leaves the window open.
if [[ -n $companion ]]; then
  expect "companion returns with status 0" \
    "$wine" "$work/app/vexo.com" --config "$config" </dev/null
  expect "companion opens the window" drive wait-window 30000
  drive close
  for _ in $(seq 100); do drive text title >/dev/null 2>&1 || break; sleep 0.1; done
fi

# Stop during a route trace that cannot finish soon, in a network namespace
# of the test's own whose only path leads to a destination that never
# answers. Wine sends echo requests from its device process, so the server
# and every Wine program start afresh inside the namespace.
"$wineserver" -k 2>/dev/null
"$wineserver" -w 2>/dev/null
netns=vexo-window-e2e-$$
if ! ip netns add "$netns" 2>"$work/netns.log"; then
  echo "skipped: Stop during a route trace needs a network namespace of its own" \
    "(\`ip netns add\` needs root): $(cat "$work/netns.log")"
  netns=
else
  inside=(ip netns exec "$netns")
  ip -n "$netns" link set lo up
  coproc PATHS { exec "${inside[@]}" python3 -u "$here/hop_network.py" vexo0 10.77.0.2 --silent 2>&1; }
  read -r path_state <&"${PATHS[0]}"
  pids+=("$PATHS_PID")
  check "silent path ready" '[[ $path_state == ready ]]'
  cat >"$work/conf/trace.yaml" <<YAML
title: "Trace <hostname>"
language: en
refresh_seconds: 0
public_ip_services: ["http://127.0.0.1:9/ip"]
profiles:
  - name: "Silent path"
    checks:
      - type: tracert
        name: "Silent trace"
        host: "10.77.0.2"
        timeout_ms: 4000
        stop_after: 30
      - type: ping
        name: "Silent ping"
        host: "10.77.0.2"
        count: 30
        timeout_ms: 2000
      - type: tracert
        name: "Waiting trace"
        host: "10.77.0.2"
        timeout_ms: 4000
        stop_after: 30
YAML
  "${inside[@]}" "$wine" "$work/app/vexo.exe" --config "$work/conf/trace.yaml" \
    >"$work/trace-window.log" 2>&1 </dev/null &
  window_pid=$!
  expect "trace: window opens in the namespace" drive wait-window 30000
  drive wait status = "$credit" 30000
  window=$(xdotool search --sync --onlyvisible --name "^Trace $host\$" | head -n1)
  xdotool windowactivate --sync "$window" key ctrl+Tab
  expect "trace: ctrl+tab shows the test page" drive wait-visible $host_edit 10000
  drive click $run
  # Whichever trace gets the trace slot first has its first 16 hops on
  # their way together, which time out together after 4 s; Stop then comes
  # while the next ones are in flight, and the other trace never starts.
  expect "trace: passes its second silent hop" \
    drive wait $result '~' "  2         *  Request timed out." 30000
  import -window "$window" "$artifacts/window-test-page-trace.png" 2>/dev/null
  drive click $stop
  expect "trace: stop ends the run" drive wait $result '~' "(finished" 20000
  tr -d '\r' <<<"$(drive text $result)" >"$work/trace-stopped.txt"
  cp "$work/trace-stopped.txt" "$artifacts/trace-stopped.txt"
  import -window "$window" "$artifacts/window-test-page-trace-stopped.png" 2>/dev/null
  for item in "Tracert] Silent trace" "Ping] Silent ping" "Tracert] Waiting trace"; do
    check "trace: [$item ends Stopped" \
      'grep -qF "■ Stopped [$item" "$work/trace-stopped.txt"'
  done
  check "trace: the silent hops are in the report" \
    'grep -qE "^ +2 +\\*" "$work/trace-stopped.txt"'
  drive close
  expect "trace: window closes with status 0" wait "$window_pid"
fi

finish window_test
