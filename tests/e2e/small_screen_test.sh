#!/usr/bin/env bash
# The window on a small screen at a high DPI: a virtual X display of
# 1024 x 600 at 144 DPI, where the window's usual size (580 x 620 units,
# 870 x 930 pixels) does not fit. The whole window, status bar and bottom
# bar included, must lie on the screen's work area, in every language.
# Leaves a picture of the window per language in ARTIFACTS.
#
#   small_screen_test.sh vexo.exe window_driver.exe PREFIX ARTIFACTS
set -uo pipefail

program=$1
driver_exe=$2
prefix=$3
artifacts=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/harness.sh"

work=$(mktemp -d)
mkdir -p "$work/app" "$artifacts"
rm -f "$artifacts"/small-screen-*.png
cp "$program" "$work/app/vexo.exe"
cp "$driver_exe" "$work/app/driver.exe"

# One test at a time in this prefix; ctest may run others beside it.
window_prefix "$prefix" 144 || exit 1
no_traffic_out

pids=()
cleanup() {
  "$wineserver" -k 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_display 1024x600 "$work" || { echo "no virtual display: $(cat "$work/xvfb.log")" >&2; exit 1; }

drive() { "$wine" "$work/app/driver.exe" "$@"; }

# Whether the rectangle named $1 in $placement lies on the work area.
on_work_area() {
  local wx wy ww wh x y w h
  read -r _ wx wy ww wh <<<"$(grep '^work ' <<<"$placement")"
  read -r _ x y w h <<<"$(grep "^$1 " <<<"$placement")"
  [[ -n $w && -n $ww ]] && ((x >= wx && y >= wy && x + w <= wx + ww && y + h <= wy + wh))
}

describe_failure() { sed 's/^/    /' <<<"${placement:-}"; }

for language in en my; do
  cat >"$work/vexo.yaml" <<YAML
title: "Small screen"
language: $language
refresh_seconds: 0
public_ip_services: ["http://127.0.0.1:9/ip"]
YAML
  "$wine" "$work/app/vexo.exe" --config "$work/vexo.yaml" >"$work/window.log" 2>&1 </dev/null &
  window_pid=$!
  expect "$language: window opens" drive wait-window 30000
  drive settle
  placement=$(drive placement | tr -d '\r')
  check "$language: the window is at 144 DPI" '[[ $(grep "^dpi " <<<"$placement") == "dpi 144" ]]'
  check "$language: the window lies on the screen" 'on_work_area window'
  check "$language: the status bar lies on the screen" 'on_work_area status'
  check "$language: the bottom bar lies on the screen" 'on_work_area refresh'
  window=$(xdotool search --onlyvisible --name '^Small screen$' | head -n1)
  [[ -n $window ]] && import -window "$window" "$artifacts/small-screen-$language.png" 2>/dev/null
  check "$language: screenshot" '[[ -s $artifacts/small-screen-$language.png ]]'
  drive close
  expect "$language: window closes" wait_for 30 '! kill -0 $window_pid 2>/dev/null'
done

finish "the window on a small screen at 144 DPI"
