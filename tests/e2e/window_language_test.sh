#!/usr/bin/env bash
# Runs a profile in the program's window under Wine, in English, against
# loopback only, then switches the window to Thai: the report box must read
# as text mode prints the same profile in Thai (times and clock aside), and
# no line of the English report may remain. Leaves a picture of the report
# box after the switch in ARTIFACTS.
#
#   window_language_test.sh vexo.exe window_driver.exe PREFIX ARTIFACTS
set -uo pipefail

program=$1
driver_exe=$2
prefix=$3
artifacts=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
catalogs=$here/../../src/i18n/language
source "$here/harness.sh"

for tool in Xvfb openbox xdotool import convert python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "window_language_test: $tool is missing (run scripts/setup.sh)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
mkdir -p "$work/app" "$work/conf" "$artifacts"
rm -f "$artifacts/report-after-switch-th.png" "$artifacts/window-after-switch-th.png"
cp "$program" "$work/app/vexo.exe"
cp "$driver_exe" "$work/app/driver.exe"

# One test at a time in this prefix; ctest may run others beside it.
window_prefix "$prefix" 96 || exit 1
no_traffic_out 127.0.0.1

pids=()
cleanup() {
  "$wineserver" -k 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_display 1280x1024 "$work" || { echo "no virtual display: $(cat "$work/xvfb.log")" >&2; exit 1; }

coproc SERVER { exec python3 "$here/lookup_server.py" 203.0.113.7; }
read -r port _ <&"${SERVER[0]}"
pids+=("$SERVER_PID")
coproc PORTS { exec python3 "$here/tcp_ports.py"; }
read -r open_port _ closed_port <&"${PORTS[0]}"
pids+=("$PORTS_PID")

# A profile without a name of its own: the window names it in the language
# of the moment, as text mode does.
config=$work/conf/vexo.yaml
cat >"$config" <<YAML
title: "Languages"
language: en
refresh_seconds: 0
public_ip_services: ["http://127.0.0.1:$port/ip"]
profiles:
  - checks:
      - type: ping
        host: "127.0.0.1"
        count: 2
      - type: tcp
        name: "Listener"
        host: "127.0.0.1"
        port: $open_port
      - type: tcp
        name: "Closed"
        host: "127.0.0.1"
        port: $closed_port
      - type: tcp
        name: "No port"
        host: "127.0.0.1"
YAML

drive() { "$wine" "$work/app/driver.exe" "$@"; }
message() { sed -n "s/^  $2: \"\\(.*\\)\"\$/\\1/p" "$catalogs/$1.yaml"; }
credit="[Velmar] Vexo developers"
language=1003 host_label=1100 host_edit=1502 run=1509 result=1512
# The list of languages is sorted by their own names.
languages=(id en vi th my zh-CN zh-TW)
thai=3

# Times and the clock differ from one run to the next; nothing else may.
# Empty lines at the end are the carrier's, not the report's.
steady() {
  tr -d '\r' | sed -E 's/(<1|[0-9]+) ms/N ms/g; s/[0-9]{1,2}:[0-9]{2}(:[0-9]{2})?/HH:MM/g' |
    sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'
}
# The test report of text mode's output: from its header line on.
test_report() { tr -d '\r' | sed -n '/^== /,$p'; }

"$wine" "$work/app/vexo.exe" --config "$config" >"$work/window.log" 2>&1 </dev/null &
window_pid=$!
expect "window opens" drive wait-window 30000
expect "first update ends with the credit" drive wait status = "$credit" 30000
window=$(xdotool search --sync --onlyvisible --name '^Languages$' | head -n1)
xdotool windowactivate --sync "$window" key ctrl+Tab
expect "ctrl+tab shows the test page" drive wait-visible $host_edit 10000

english_header="== $(message en probe.header | sed 's/%s.*//')"
drive click $run
expect "the profile runs to its end in English" drive wait $result '~' "$(message en probe.header_done | sed 's/ %s//')" 30000
drive text $result | tr -d '\r' >"$work/english.txt"
english_name=$(message en config.unnamed | sed 's/%d/1/')
check "the English report names the unnamed profile in English" \
  '[[ $(head -n1 "$work/english.txt") == "$english_header$english_name ("* ]]'
check "the English report has every item" \
  '(($(grep -c "^\[TCP\] \|^\[Ping\] " "$work/english.txt") == 4))'

# The switch, from the language list as a user makes it.
drive click $language
drive menu $thai
expect "labels re-translated" drive wait $host_label = "$(message th row.host)" 30000
thai_header="== $(message th probe.header | sed 's/%s.*//')"
expect "the report box is re-rendered" drive wait $result '~' "$thai_header" 30000
drive wait status = "$credit" 30000
drive settle
drive text $result | tr -d '\r' >"$work/thai.txt"

# The same profile in Thai from text mode: the switch wrote the language
# into the file.
check "the switch wrote the language line" '[[ $(sed -n "s/^language: *//p" "$config") == "\"th\"" ]]'
"$wine" "$work/app/vexo.exe" --cli --config "$config" --profile "$(message th config.unnamed | sed 's/%d/1/')" \
  >"$work/cli.txt" 2>"$work/cli-err.txt" </dev/null
test_report <"$work/cli.txt" >"$work/cli-report.txt"
check "text mode ran the profile in Thai" '[[ -s $work/cli-report.txt ]] && grep -q "^$thai_header" "$work/cli-report.txt"'

steady <"$work/thai.txt" >"$work/thai-steady.txt"
steady <"$work/cli-report.txt" >"$work/cli-steady.txt"
steady <"$work/english.txt" >"$work/english-steady.txt"
check "the report box reads as text mode prints it in Thai" \
  'diff -u "$work/cli-steady.txt" "$work/thai-steady.txt"'
# Lines that Thai words otherwise: none of them may be left in the box.
grep -vxF -f "$work/cli-steady.txt" "$work/english-steady.txt" >"$work/english-only.txt"
check "English has lines of its own" '[[ -s $work/english-only.txt ]]'
check "no line of the English report remains" \
  '! grep -xF -f "$work/english-only.txt" "$work/thai-steady.txt"'

# The report box as the user sees it after the switch.
read -r x y width height < <(drive place $result)
import -window "$window" "$work/window.png" 2>/dev/null
cp "$work/window.png" "$artifacts/window-after-switch-th.png"
convert "$work/window.png" -crop "${width}x${height}+${x}+${y}" +repage \
  "$artifacts/report-after-switch-th.png" 2>/dev/null
check "screenshot of the report box" '[[ -s $artifacts/report-after-switch-th.png ]]'

drive close
expect "window closes with status 0" wait "$window_pid"

finish window_language
