#!/usr/bin/env bash
# The programs and the system's libraries, under Wine on a virtual X
# display, with the window driven from outside.
#
# Planted libraries: stand-ins named after system libraries lie in the
# programs' folder, and Wine's overrides prefer such a copy to its own.
# Each stand-in leaves a mark when loaded. vexo.com (--version and text
# mode) and vexo.exe (text mode, and the window through its first update, a
# screen reader's questions and the link) run as usual and load none of
# them; the window's common controls are still those of version 6.
#
# Missing libraries: with the accessibility or automation library
# disabled, the window answers a screen reader with nothing and lives on,
# and closing ends it with status 0.
#
#   library_test.sh vexo.exe vexo.com window_driver.exe planted.dll PREFIX
set -uo pipefail

program=$1
companion=$2
driver_exe=$3
planted=$4
prefix=$5
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/harness.sh"

for tool in Xvfb openbox python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "library_test: $tool is missing (run scripts/setup.sh)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
mkdir -p "$work/app" "$work/clean" "$work/tools" "$work/bin"
cp "$program" "$work/app/vexo.exe"
cp "$companion" "$work/app/vexo.com"
cp "$program" "$work/clean/vexo.exe"
# The driver lies elsewhere: it must not load the stand-ins itself.
cp "$driver_exe" "$work/tools/driver.exe"
# The system libraries that are not among Windows' known ones, which the
# programs use.
libraries=(iphlpapi bcrypt crypt32 secur32 oleacc comctl32 dnsapi)
for name in "${libraries[@]}"; do cp "$planted" "$work/app/$name.dll"; done
planted_first=$(IFS=,; echo "${libraries[*]}")=n,b

window_prefix "$prefix" 96 || exit 1
no_traffic_out 127.0.0.1

# The browser: Wine hands web addresses to xdg-open, found on PATH.
cat >"$work/bin/xdg-open" <<SH
#!/bin/sh
printf '%s\n' "\$1" >>"$work/browser.log"
SH
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

pids=()
cleanup() {
  "$wineserver" -k 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_display 1024x768 "$work" || { echo "no virtual display: $(cat "$work/xvfb.log")" >&2; exit 1; }

coproc SERVER { exec python3 "$here/lookup_server.py" 203.0.113.7; }
read -r port _ <&"${SERVER[0]}"
pids+=("$SERVER_PID")
config=$work/vexo.yaml
cat >"$config" <<YAML
language: en
refresh_seconds: 0
public_ip_services: ["http://127.0.0.1:$port/ip"]
link_button:
  caption: "Portal"
  url: "http://portal.example/look"
YAML

drive() { "$wine" "$work/tools/driver.exe" "$@"; }
credit="[Velmar] Vexo developers"
tab_info=1010 link=1004

# Runs a program with the overrides given; its output (carriage returns
# dropped) in $out, its status in $status.
run_with() {
  local overrides=$1
  shift
  out=$(WINEDLLOVERRIDES="mscoree,mshtml=;$overrides" "$wine" "$@" </dev/null 2>"$work/stderr" |
    tr -d '\r')
  status=${PIPESTATUS[0]}
}

describe_failure() {
  echo "  status: ${status:-}"
  echo "  output: ${out:0:2000}"
  [[ -s $work/stderr ]] && sed 's/^/  stderr: /' "$work/stderr" | head -n 20
  ls "$work/app" | sed 's/^/  in the folder: /'
}

# Opens the window with the overrides given and waits for its first update.
open_window() {
  WINEDLLOVERRIDES="mscoree,mshtml=;$1" "$wine" "$work/$2/vexo.exe" --config "$config" \
    >"$work/window.log" 2>&1 </dev/null &
  window_pid=$!
  expect "$3: window opens" drive wait-window 30000
  expect "$3: first update ends with the credit" drive wait status = "$credit" 30000
}

close_window() {
  drive close
  wait "$window_pid"
  status=$?
  check "$1: window closes with status 0" '((status == 0))'
}

# Planted libraries.
run_with "$planted_first" "$work/app/vexo.com" --version
check "planted: vexo.com --version" '[[ $status == 0 && $out == "Vexo "* ]]'
run_with "$planted_first" "$work/app/vexo.com" --cli --config "$config"
check "planted: vexo.com --cli" '[[ $status == 0 && $out == *"Public IP: 203.0.113.7"* ]]'
run_with "$planted_first" "$work/app/vexo.exe" --cli --config "$config"
check "planted: vexo.exe --cli" '[[ $status == 0 && $out == *"Public IP: 203.0.113.7"* ]]'

open_window "$planted_first" app planted
drive accessible "$tab_info" >"$work/tab.txt"
check "planted: a tab answers a screen reader" '[[ $(cut -f1 "$work/tab.txt") == "IP Info"* ]]'
drive accessible status >/dev/null
drive click "$link"
eventually "planted: the link opens" 10 '[[ -s $work/browser.log ]]'
drive modules >"$work/modules.txt"
check "planted: common controls of version 6" \
  'grep -qi "winsxs.*common-controls.*comctl32.dll" "$work/modules.txt"'
close_window planted
for name in "${libraries[@]}"; do
  check "planted: $name.dll beside the programs never loaded" '[[ ! -e $work/app/$name.dll.loaded ]]'
done

# Missing libraries: the window lives on without them. (COM's own library
# cannot be left out here: Wine's window code calls into it itself.)
for missing in oleacc oleaut32; do
  open_window "$missing=d" clean "without $missing"
  drive accessible "$tab_info" >/dev/null
  drive accessible status >/dev/null
  expect "without $missing: the window lives on after a screen reader's questions" \
    drive wait status = "$credit" 5000
  close_window "without $missing"
done

finish library_test
