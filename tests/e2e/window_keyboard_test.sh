#!/usr/bin/env bash
# Uses the program's window by keyboard alone, under Wine on a virtual X
# display, with real key presses that a second program sends through the
# system's input (the window reads them in its own message loop): where the
# focus is at the start, on the way round with Tab and Shift+Tab, after
# Ctrl+Tab and after another program was in front; Escape and Tab in the
# report box; and every task: copy a row, the adapter list, refresh, Copy
# All, the language, a host typed and each kind of quick test, a profile
# chosen, run and stopped, Copy Results; and what a screen reader in
# another process reads of the self-drawn tabs, selector and credit link and
# of the copy buttons, and the tabs switching pages at its request.
# Leaves pictures of the focus on each page at 96 and 144 DPI, and in two
# long languages, in ARTIFACTS.
#
#   window_keyboard_test.sh vexo.exe window_driver.exe PREFIX ARTIFACTS
set -uo pipefail

program=$1
driver_exe=$2
prefix=$3
artifacts=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/harness.sh"

for tool in Xvfb openbox xdotool import python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "window_keyboard_test: $tool is missing (run scripts/setup.sh)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
mkdir -p "$work/app" "$work/conf" "$artifacts"
# Pictures of an earlier run must not pass for this one.
rm -f "$artifacts"/keyboard-*.png
cp "$program" "$work/app/vexo.exe"
cp "$driver_exe" "$work/app/driver.exe"

# One test at a time in this prefix; ctest may run others beside it.
exec 8>"$prefix.lock"
flock 8

use_wine "$prefix"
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
read -r open_port hanging_port _ <&"${PORTS[0]}"
pids+=("$PORTS_PID")

config=$work/conf/vexo.yaml
cat >"$config" <<YAML
title: "Keys <hostname>"
language: en
refresh_seconds: 0
public_ip_services: ["http://127.0.0.1:$port/ip"]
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
      - type: tcp
        name: "Never answers"
        host: "127.0.0.1"
        port: $hanging_port
        timeout_ms: 120000
YAML

drive() { "$wine" "$work/app/driver.exe" "$@"; }
credit="[Velmar] Vexo developers"
message() { sed -n "s/^  $2: \"\\(.*\\)\"\$/\\1/p" "$work/app/language/$1.yaml"; }
# The controls, by the identifiers the program gives them.
refresh=1001 copy_all=1002 language=1003 save=1009 selector=1007 tab_info=1010 tab_check=1011
host_label=1100
host=1502 ping=1503 tracert=1504 dns=1505 tcp=1506 profiles=1508 run=1509 stop=1510
table=1511 result=1512 copy_result=1513
# The keyboard's way round each page, from the page's first control: its
# controls in reading order, the bar below the pages, then the tab row.
info_round="1300 1201 1301 $selector 1202 1302 1203 1303 1204 1304 1205 1305 1206 1306 1207 1307"
info_round+=" $refresh $copy_all $save $language $tab_info 1200"
check_round="$ping $tracert $dns $tcp $profiles $run $table $result $copy_result"
check_round+=" $refresh $copy_all $save $language $tab_check $host"
reverse() { tr ' ' '\n' <<<"$1" | tac | tr '\n' ' ' | sed 's/ $//'; }
count() { wc -w <<<"$1"; }

open_window() {
  "$wine" "$work/app/vexo.exe" --config "$config" >"$work/window.log" 2>&1 </dev/null &
  window_pid=$!
  expect "$1: window opens" drive wait-window 30000
  expect "$1: first update ends" drive wait status = "$credit" 30000
  window=$(xdotool search --sync --onlyvisible --name "^Keys " | head -n1)
}
shot() {
  local picture=$artifacts/keyboard-$1.png
  drive settle
  import -window "$window" "$picture" 2>/dev/null
  check "picture $1" "[[ -s $picture ]]"
}
# Counts whether Tab (or another key) walked the focus the expected way.
walk() {
  local name=$1 key=$2 expected=$3 walked
  walked=$(drive walk "$key" "$(count "$expected")")
  check "$name (walked: $walked)" "[[ '$walked' == '$expected' ]]"
}
close_window() {
  drive close
  expect "$1: window closes with status 0" wait "$window_pid"
}

# ---- 96 DPI: every task by keyboard ----
bash "$here/../gui/support/prepare_prefix.sh" "$prefix" x11 96 || exit 1
open_window "96 DPI"
expect "the focus starts on the first control of the page" drive wait-focus 1200 10000

walk "Tab goes round the information page and the bar" tab "$info_round"
walk "Shift+Tab goes round the other way" shift+tab \
  "$(reverse "$info_round" | cut -d" " -f2-) 1200"

# What a screen reader in another process reads: the tabs as page tabs
# (role 37) with the selected one marked (state bit 2) and "Switch" as their
# default action, the credit part of the status bar as a link (role 30)
# with the credit's text, the selector as a combo box (role 46) named by its
# label with the adapter as its value, a list (has-popup, 0x40000000) that
# is collapsed (0x400) or expanded (0x200), and each copy button by its row.
reads() { drive accessible "$@" | tr -d '\r' | awk -F'\t' '{ print $1 "/" $2 }'; }
field() { drive accessible "$1" | tr -d '\r' | cut -f"$2"; }
has_state() { (($(field "$1" 3) & $2)); }
selected() { has_state "$1" 2; }
check "screen reader: the first tab" '[[ $(reads $tab_info) == "IP Info/37" ]]'
check "screen reader: the second tab" '[[ $(reads $tab_check) == "Network Test/37" ]]'
check "screen reader: the first tab is selected" 'selected $tab_info'
check "screen reader: the second is not" '! selected $tab_check'
check "screen reader: a tab's default action" '[[ $(field $tab_check 5) == "$(message en tab.switch)" ]]'
check "screen reader: the credit is a link" '[[ $(reads status 1) == "$credit/30" ]]'
check "screen reader: the selector is a combo box named by its label" \
  '[[ $(reads $selector) == "$(message en row.adapter_select)/46" ]]'
check "screen reader: the selector's value is its adapter" \
  '[[ $(field $selector 4) == "$(drive text $selector | tr -d "\r")" && -n $(field $selector 4) ]]'
check "screen reader: the selector has a list, collapsed" \
  'has_state $selector 0x40000000 && has_state $selector 0x400 && ! has_state $selector 0x200'
check "screen reader: the first copy button names its row" \
  '[[ $(reads 1300) == "Copy $(message en row.host)/"* && $(drive text 1300 | tr -d "\r") == Copy ]]'
check "screen reader: the last copy button names its row" \
  '[[ $(reads 1307) == "Copy $(message en row.dns)/"* ]]'

# A screen reader switches the page through the tabs: the default action
# shows the check page, a selection the information page again, with the
# focus where it was on that page.
expect "screen reader: the default action of a tab" drive accessible-do $tab_check
eventually "the default action shows the tab's page" 10 'selected $tab_check && ! selected $tab_info'
expect "screen reader: a selection of a tab" drive accessible-select $tab_info 2
eventually "the selection shows the tab's page" 10 'selected $tab_info && ! selected $tab_check'
expect "the focus is back in the information page" drive wait-focus 1200 5000

# The tab row before the page, with its focus shown.
drive press shift+tab
expect "Shift+Tab from the first control reaches the tab row" drive wait-focus $tab_info 5000
shot tab-96
drive press tab
expect "Tab goes back into the page" drive wait-focus 1200 5000

# Copy a row: its copy button, pressed with Space.
drive press tab
expect "Tab reaches the first copy button" drive wait-focus 1300 5000
computer=$(drive text 1200)
drive press space
eventually "Space on a copy button copies its row" 10 '[[ $(drive clipboard) == "$computer" ]]'
shot info-96

# The adapter list: F4 opens it and Escape closes it with the focus back
# on the selector; a press of the mouse button opens it too.
drive press tab tab tab
expect "Tab reaches the adapter selector" drive wait-focus $selector 5000
drive press f4
expect "F4 opens the adapter list" drive wait-list open 10000
check "screen reader: the selector's list is expanded" \
  'has_state $selector 0x200 && ! has_state $selector 0x400'
drive settle
import -window root "$artifacts/keyboard-adapter-list-96.png" 2>/dev/null
drive press escape
expect "Escape closes the adapter list" drive wait-list closed 10000
expect "the selector keeps the focus" drive wait-focus $selector 5000
read -r sx sy <<<"$(drive center $selector)"
xdotool mousemove --window "$window" "$sx" "$sy" mousedown 1
expect "the list opens when the mouse button goes down" drive wait-list open 10000
drive press escape
xdotool mouseup 1
expect "the list closes again" drive wait-list closed 10000
# The pointer leaves the window, so that no tooltip lies over the pictures.
xdotool mousemove 1270 1010

# The check page: Ctrl+Tab puts the focus into it.
drive press ctrl+tab
expect "Ctrl+Tab: the focus is in the check page's host box" drive wait-focus $host 10000
walk "Tab goes round the check page and the bar" tab "$check_round"
check "screen reader: the second tab is selected now" 'selected $tab_check'
check "screen reader: the first is not" '! selected $tab_info'

# A typed host: Enter pings it; each quick-test button runs by Enter or
# Space with the focus on it.
drive press type:127.0.0.1 return
expect "Enter in the host box pings" drive wait $result '~' "Sent 4, received 4" 30000
drive settext $host "127.0.0.1:$open_port"
drive press tab tab tab tab
expect "Tab reaches TCP" drive wait-focus $tcp 5000
drive press return
expect "Enter on TCP connects" drive wait $result '~' "Connected to 127.0.0.1:$open_port" 20000
expect "TCP takes the focus back when it is enabled again" drive wait-focus $tcp 10000
drive settext $host 127.0.0.1
drive press shift+tab shift+tab shift+tab
expect "Shift+Tab reaches Ping" drive wait-focus $ping 5000
drive press space
expect "Space on Ping pings" drive wait $result '~' "[Ping] 127.0.0.1" 20000
expect "the ping ends" drive wait $result '~' "(finished" 30000
expect "Ping takes the focus back" drive wait-focus $ping 10000
shot check-96

# A profile: chosen in its box with the arrow keys, run with Enter; Stop
# takes the focus while Run waits, and Space on it stops the run.
drive press tab tab tab tab
expect "Tab reaches the profile box" drive wait-focus $profiles 5000
drive press down tab
expect "Tab reaches Run" drive wait-focus $run 5000
drive press return
expect "the chosen profile runs" drive wait $result '~' "[TCP] Never answers" 20000
expect "Stop has the focus while Run waits" drive wait-focus $stop 5000
drive press space
expect "Space on Stop ends the run" drive wait $result '~' "(finished" 20000
expect "the focus goes on from the greyed Stop" drive wait-focus $table 5000

# The report box: Escape closes and hides nothing, Tab leaves it.
drive press tab
expect "Tab reaches the report box" drive wait-focus $result 5000
drive press escape
for id in 1501 $host $ping $tracert $dns $tcp 1507 $profiles $run $stop $table $result $copy_result; do
  expect "Escape in the report box leaves control $id" drive wait-visible $id 2000
done
expect "Escape leaves the focus in the report box" drive wait-focus $result 2000
drive press tab
expect "Tab leaves the report box" drive wait-focus $copy_result 5000
drive press shift+tab
expect "Shift+Tab comes back into it" drive wait-focus $result 5000
drive press tab space
eventually "Copy Results copies the report" 10 '[[ $(drive clipboard) == *"[TCP] Never answers"* ]]'

# Back to the information page: the focus is where it was there.
drive press ctrl+tab
expect "Ctrl+Tab: the focus is back on the selector" drive wait-focus $selector 10000

# Refresh and Copy All from the bar: Refresh goes grey while it works and
# hands the focus on to Copy All.
walk "Tab reaches Refresh" tab "1202 1302 1203 1303 1204 1304 1205 1305 1206 1306 1207 1307 $refresh"
# A lookup service that never answers keeps the refresh going long enough
# to be seen (the file is read again on every refresh).
cp "$config" "$work/conf/answering.yaml"
sed -i "s|^public_ip_services: .*|public_ip_services: [\"http://127.0.0.1:$hanging_port/ip\"]|" "$config"
echo "public_ip_timeout_seconds: 3" >>"$config"
drive press return
expect "Enter on Refresh refreshes" drive wait status = "$(message en common.loading)" 10000
expect "the focus goes on from the greyed Refresh" drive wait-focus $copy_all 5000
cp "$work/conf/answering.yaml" "$config"
expect "the refresh ends" drive wait status '!=' "$(message en common.loading)" 30000
expect "Refresh takes the focus back" drive wait-focus $refresh 10000
drive press tab space
eventually "Space on Copy All copies both reports" 15 \
  'drive clipboard >"$work/all.txt"; grep -q "Public IP" "$work/all.txt" && grep -q "Never answers" "$work/all.txt"'

# Save by keyboard: Tab reaches Save…; Ctrl+S opens the system's Save
# dialog, where a path typed into the name box and Enter write the text
# report whole: a byte-order mark, CR-LF line ends, both reports.
drive press tab
expect "Tab reaches Save" drive wait-focus $save 5000
saved="$work/saved report.txt"
drive press ctrl+s
eventually "Ctrl+S opens the Save dialog" 20 \
  '[[ -n $(xdotool search --onlyvisible --name "^Save" 2>/dev/null) ]]'
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "$("$wine" winepath -w "$saved" 2>/dev/null | tr -d '\r')"
xdotool key Return
eventually "the file is written" 20 '[[ -s "$saved" ]]'
check "the saved text starts with a byte-order mark and the report" \
  '[[ $(head -c 8 "$saved" | od -An -tx1 | tr -d " \n") == efbbbf5b4b657973 ]]'
check "the saved text has CR-LF line ends only" \
  '[[ $(tr -cd "\n" <"$saved" | wc -c) -gt 10 && $(grep -c $'"'"'\r$'"'"' "$saved") -eq $(tr -cd "\n" <"$saved" | wc -c) ]]'
check "the saved text holds both reports" \
  'grep -q "Public IP" "$saved" && grep -q "Never answers" "$saved"'
expect "the status line names the file" drive wait status '~' "Saved: " 10000
expect "the focus is back on Save" drive wait-focus $save 10000

# The language: Space opens the list and a typed letter chooses.
drive press tab
expect "Tab reaches the language button" drive wait-focus $language 5000
drive press space
expect "Space opens the language list" drive wait-list open 10000
drive press t
expect "the letter t chooses Vietnamese" drive wait $host_label = "$(message vi row.host)" 30000
drive wait status = "$credit" 30000
expect "the language button keeps the focus" drive wait-focus $language 5000
shot vi-96
drive press ctrl+tab
expect "vi: Ctrl+Tab to where the focus was on the check page" drive wait-focus $copy_result 10000
shot check-vi-96
drive press ctrl+tab
expect "vi: Ctrl+Tab to where it was on the information page" drive wait-focus 1307 10000

# Another program in front, then this window again: the focus is back.
drive press tab tab
expect "Tab to Copy All" drive wait-focus $copy_all 5000
expect "another program comes to the front and goes" drive activate-other
expect "the focus is back on Copy All" drive wait-focus $copy_all 10000

drive press tab tab space
expect "the language list opens again" drive wait-list open 10000
drive press e
expect "the letter e chooses English" drive wait $host_label = "$(message en row.host)" 30000
close_window "96 DPI"

# ---- 144 DPI: the focus and the widened columns in pictures ----
"$wineserver" -k 2>/dev/null
"$wineserver" -w 2>/dev/null
bash "$here/../gui/support/prepare_prefix.sh" "$prefix" x11 144 || exit 1
open_window "144 DPI"
expect "144 DPI: the focus starts on the first control" drive wait-focus 1200 10000
walk "144 DPI: Tab goes round the information page" tab "$info_round"
drive press tab tab tab tab
expect "144 DPI: Tab reaches the selector" drive wait-focus $selector 5000
shot info-144
drive press ctrl+tab
expect "144 DPI: Ctrl+Tab into the check page" drive wait-focus $host 10000
drive press type:127.0.0.1 return
expect "144 DPI: Enter pings" drive wait $result '~' "Sent 4, received 4" 30000
drive wait $result '~' "(finished" 30000
drive press tab tab tab tab tab tab
expect "144 DPI: Tab reaches Run" drive wait-focus $run 5000
drive press return
expect "144 DPI: the profile runs" drive wait $result '~' "[TCP] Listener" 20000
expect "144 DPI: Run takes the focus back when the run ends" drive wait-focus $run 10000
shot check-144
# Indonesian has long status words: chosen by its letter from the list.
drive press ctrl+tab
expect "144 DPI: back on the selector" drive wait-focus $selector 10000
walk "144 DPI: Tab reaches the language button" tab \
  "1202 1302 1203 1303 1204 1304 1205 1305 1206 1306 1207 1307 $refresh $copy_all $save $language"
drive press space
expect "144 DPI: the language list opens" drive wait-list open 10000
drive press b
expect "144 DPI: the letter b chooses Indonesian" \
  drive wait $host_label = "$(message id row.host)" 30000
drive wait status = "$credit" 30000
drive press ctrl+tab
expect "144 DPI: Ctrl+Tab to Run, where the focus was" drive wait-focus $run 10000
drive press shift+tab
expect "144 DPI: Shift+Tab to the profile box" drive wait-focus $profiles 5000
drive press down tab return
expect "144 DPI: Slow runs" drive wait $result '~' "[TCP] Never answers" 20000
drive press space
expect "144 DPI: Stop ends it" drive wait $result '~' "operation was canceled" 20000
shot check-id-144
drive press ctrl+tab
expect "144 DPI: back where the focus was" drive wait-focus 1307 10000
drive press tab tab tab tab space
expect "144 DPI: the language list opens again" drive wait-list open 10000
drive press e
expect "144 DPI: back to English" drive wait $host_label = "$(message en row.host)" 30000
close_window "144 DPI"

finish window_keyboard_test
