#!/usr/bin/env bash
# Times how fast the program starts, side by side with a peer doing the
# same work, natively and under Wine:
#   vexo --version              against curl --version
#   vexo --cli (loopback lookup) against a shell running the same commands
#   vexo.exe --version (Wine)   against a static hello-world .exe (Wine)
# Every command of a row runs in turn, round after round, so that a busy
# moment of the machine falls on all of them alike; the script prints the
# median wall time of each and its ratio to the peer.
#
#   bench-startup.sh [--runs N] [--before DIR] [--no-wine]
#
# --before DIR adds the vexo and vexo.exe found in DIR (an earlier build) to
# each row, so a change is measured against the old build in the same run;
# a libvexo-curl.so.4 in DIR goes beside its vexo.
# Needs python3, curl, iproute2, and for Wine rows wine64 and the mingw-w64
# compiler.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD

runs=15
before=""
wine_rows=1
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --before) before=$(cd "$2" && pwd); shift 2 ;;
    --no-wine) wine_rows=0; shift ;;
    *) echo "usage: $(basename "$0") [--runs N] [--before DIR] [--no-wine]" >&2; exit 2 ;;
  esac
done

cmake --preset linux >/dev/null
cmake --build --preset linux --target vexo >/dev/null
if ((wine_rows)); then
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target vexo >/dev/null
fi

work=$(mktemp -d)
server_pid=""
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Each program runs from a folder of its own, where it keeps its
# configuration and language folder, away from the build tree.
place() {  # place NAME SOURCE: copies an executable into $work/NAME/
  mkdir -p "$work/$1"
  cp "$2" "$work/$1/"
  echo "$work/$1/$(basename "$2")"
}
vexo=$(place native build/linux/vexo)
[[ -n $before ]] && vexo_before=$(place native-before "$before/vexo")
# The libcurl that a native build puts beside the program goes with it.
[[ -f build/linux/libvexo-curl.so.4 ]] && place native build/linux/libvexo-curl.so.4 >/dev/null
[[ -n $before && -f $before/libvexo-curl.so.4 ]] &&
  place native-before "$before/libvexo-curl.so.4" >/dev/null

coproc SERVER { exec python3 tests/e2e/lookup_server.py 203.0.113.7; }
server_pid=$SERVER_PID
read -r port _ <&"${SERVER[0]}"
url="http://127.0.0.1:$port/ip"
echo "public_ip_services: [\"$url\"]" >"$work/vexo.yaml"
export NO_PROXY=127.0.0.1 no_proxy=127.0.0.1

rows=()
row() {  # row TITLE GOAL COMMAND... ; the commands are separated by '|', the last is the peer
  local IFS=$'\x1f'
  rows+=("$*")
}

version_cmds=("vexo" "$vexo --version")
[[ -n $before ]] && version_cmds+=("vexo (before)" "$vexo_before --version")
row "vexo --version (native)" 1.0 "${version_cmds[@]}" "curl" "curl --version"

cli_cmds=("vexo" "$vexo --cli --config $work/vexo.yaml")
[[ -n $before ]] && cli_cmds+=("vexo (before)" "$vexo_before --cli --config $work/vexo.yaml")
row "vexo --cli, loopback lookup (native)" 1.0 "${cli_cmds[@]}" \
  "shell" "sh -c 'hostname; ip -4 addr; ip -4 route; ip neigh; cat /etc/resolv.conf; curl -4 -s $url'"

if ((wine_rows)); then
  export WINEPREFIX=${WINEPREFIX:-$root/build/wine-prefix}
  export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
  unset DISPLAY WAYLAND_DISPLAY
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
  printf '#include <stdio.h>\nint main(void) { puts("hello"); return 0; }\n' >"$work/hello.c"
  x86_64-w64-mingw32-gcc-posix -O2 -static -o "$work/hello.exe" "$work/hello.c"
  # wine-run.sh makes the prefix on its first start.
  scripts/wine-run.sh "$work/hello.exe" >/dev/null
  exe=$(place windows build/windows/vexo.exe)
  wine_cmds=("vexo.exe" "$wine $exe --version")
  [[ -n $before ]] && wine_cmds+=("vexo.exe (before)" "$wine $(place windows-before "$before/vexo.exe") --version")
  row "vexo.exe --version (Wine)" 1.3 "${wine_cmds[@]}" "hello.exe" "$wine $work/hello.exe"
fi

printf '%s\n' "${rows[@]}" >"$work/rows"
python3 - "$runs" "$work/rows" <<'EOF'
import statistics, subprocess, sys, time

runs = int(sys.argv[1])
rows = []
for line in open(sys.argv[2], encoding="utf-8").read().splitlines():
    title, goal, *rest = line.split("\x1f")
    rows.append((title, float(goal), list(zip(rest[0::2], rest[1::2]))))

def once(command):
    start = time.perf_counter()
    subprocess.run(command, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start

# One round first, not counted: it writes the programs' files and warms
# the caches and the wineserver.
for _, _, commands in rows:
    for _, command in commands:
        once(command)

times = {(r, c): [] for r, (_, _, commands) in enumerate(rows) for c in range(len(commands))}
for round_ in range(runs):
    for r, (_, _, commands) in enumerate(rows):
        order = list(range(len(commands)))
        if round_ % 2:
            order.reverse()  # Neither side always runs first.
        for c in order:
            times[(r, c)].append(once(commands[c][1]))

print("median of %d runs each, interleaved" % runs)
for r, (title, goal, commands) in enumerate(rows):
    peer = statistics.median(times[(r, len(commands) - 1)])
    print("\n%s  (goal: ratio <= %.1f)" % (title, goal))
    for c, (label, _) in enumerate(commands):
        median = statistics.median(times[(r, c)])
        ratio = "" if c == len(commands) - 1 else "  ratio %.2f" % (median / peer)
        print("  %-18s %7.1f ms%s" % (label, median * 1000, ratio))
EOF
