#!/usr/bin/env bash
# Runs a Windows program under Wine: wine-run.sh program.exe [args...]
#
# The cross build uses this as CMAKE_CROSSCOMPILING_EMULATOR, so ctest runs
# the .exe tests through it. The program's exit status, stdout and stderr are
# passed through unchanged. Wine's own chatter is silenced.
set -euo pipefail

if (($# < 1)); then
  echo "usage: $(basename "$0") program.exe [args...]" >&2
  exit 2
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# A private prefix keeps the tests away from the user's ~/.wine.
export WINEPREFIX=${WINEPREFIX:-$root/build/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
# Without Mono and Gecko Wine would ask to download them in a dialog.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# The programs are console tools; no window may open, even if X is around.
unset DISPLAY WAYLAND_DISPLAY

# Debian's "wine" is a wrapper that looks for the 32-bit loader first and
# prints a hint when it is missing; the 64-bit loader runs our .exe directly.
if command -v wine64 >/dev/null 2>&1; then
  wine=$(command -v wine64)
elif [[ -x /usr/lib/wine/wine64 ]]; then
  wine=/usr/lib/wine/wine64
elif command -v wine >/dev/null 2>&1; then
  wine=$(command -v wine)
else
  echo "wine-run: wine is not installed (run scripts/setup.sh)" >&2
  exit 127
fi

# The first start creates the prefix, which takes about ten seconds. ctest
# runs tests in parallel, so only one of them may do it while the rest wait.
stamp="$WINEPREFIX/.vexo-ready"
if [[ ! -e $stamp ]]; then
  mkdir -p "$WINEPREFIX"
  exec 9>"$WINEPREFIX/.vexo-init.lock"
  flock 9
  if [[ ! -e $stamp ]]; then
    log="$WINEPREFIX/.vexo-init.log"
    # The wineserver started here outlives wineboot; it must not inherit
    # the lock, or every waiter would stall until the server exits.
    if "$wine" wineboot -i </dev/null >"$log" 2>&1 9>&-; then
      touch "$stamp"
    else
      echo "wine-run: could not create the Wine prefix $WINEPREFIX:" >&2
      cat "$log" >&2
      exit 1
    fi
  fi
  exec 9>&-
fi

# On a terminal Wine draws the output through its console emulation, which
# litters it with cursor escape codes. A pipe gets the bytes as written, the
# same way ctest sees them, so terminal output is relayed through cat.
if [[ ! -t 1 && ! -t 2 ]]; then
  exec "$wine" "$@"
fi
relays=()
if [[ -t 1 ]]; then
  exec {tty_out}>&1
  exec 1> >(exec cat >&"$tty_out")
  relays+=("$!")
fi
if [[ -t 2 ]]; then
  exec {tty_err}>&2
  exec 2> >(exec cat >&"$tty_err")
  relays+=("$!")
fi
status=0
"$wine" "$@" || status=$?
# Let the relays print the last lines before the caller's prompt returns.
exec 1>&- 2>&-
wait "${relays[@]}" 2>/dev/null || true
exit "$status"
