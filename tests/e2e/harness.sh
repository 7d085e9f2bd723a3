# The common ground of the end-to-end scripts; they source it.
#
#   no_traffic_out [HOSTS]   lookups go through a proxy that refuses at once,
#                            except to HOSTS (a NO_PROXY list)
#   check NAME CONDITION     counts CONDITION, a shell condition evaluated here
#   expect NAME COMMAND...   counts whether COMMAND succeeds
#   eventually NAME SECONDS CONDITION
#                            counts whether CONDITION holds within SECONDS,
#                            evaluated again every tenth of a second
#   wait_for SECONDS CONDITION
#                            waits until CONDITION holds; false if it never did
#   finish [LABEL]           prints the counts; its status is the verdict
#   start_display SIZE DIR   a virtual X display of SIZE (WIDTHxHEIGHT) with a
#                            window manager, its logs in DIR; sets DISPLAY and
#                            adds both processes to the caller's `pids`
#   use_wine PREFIX          Wine programs run in PREFIX, quietly; sets `wine`
#                            and `wineserver` to the programs to call
#   window_prefix PREFIX DPI PREFIX for this script alone (a lock on file
#                            descriptor 8, held until the script ends), ready
#                            for windows on X at DPI; then use_wine PREFIX
#
# A script that defines `describe_failure` has it called after every failed
# check, to show what the program left behind.

passed=0
failed=0

no_traffic_out() {
  export HTTPS_PROXY=http://127.0.0.1:9 HTTP_PROXY=http://127.0.0.1:9
  unset NO_PROXY no_proxy https_proxy http_proxy ALL_PROXY all_proxy
  if [[ -n ${1:-} ]]; then export NO_PROXY=$1; fi
}

check() {
  local name=$1 condition=$2
  if eval "$condition"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $name"
    echo "  condition: $condition"
    if declare -F describe_failure >/dev/null; then describe_failure; fi
  fi
}

wait_for() {
  local limit=$1 condition=$2
  local end=$((SECONDS + limit))
  until eval "$condition"; do
    ((SECONDS < end)) || return 1
    sleep 0.1
  done
}

eventually() {
  local name=$1 limit=$2 condition=$3
  if wait_for "$limit" "$condition"; then
    passed=$((passed + 1))
  else
    check "$name (within $limit s)" "$condition"
  fi
}

expect() {
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $name"
    echo "  command: $*"
  fi
}

finish() {
  echo "${1:+$1: }$passed passed, $failed failed"
  ((failed == 0))
}

# Without a window manager, destroying a visible window takes about two
# seconds and windows cannot be activated.
start_display() {
  local size=$1 logs=$2
  exec 7> >(cat >"$logs/display")
  Xvfb -displayfd 7 -screen 0 "${size}x24" -nolisten tcp >"$logs/xvfb.log" 2>&1 &
  pids+=($!)
  exec 7>&-
  wait_for 10 '[[ -s $logs/display ]]' || return 1
  export DISPLAY=:$(head -n1 "$logs/display")
  openbox >"$logs/openbox.log" 2>&1 &
  pids+=($!)
}

use_wine() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
  if command -v wine64 >/dev/null 2>&1; then wine=$(command -v wine64); else wine=/usr/lib/wine/wine64; fi
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
}

window_prefix() {
  local prefix=$1 dpi=$2
  exec 8>"$prefix.lock"
  flock 8
  bash "$(dirname "${BASH_SOURCE[0]}")/../gui/support/prepare_prefix.sh" "$prefix" x11 "$dpi" || return 1
  use_wine "$prefix"
}
