#!/usr/bin/env bash
# Runs the console companion vexo.com as a user would: its text roads print
# and end with their status in the companion itself; its window road starts
# vexo.exe beside it with the same arguments and returns at once.
#
#   companion_test.sh PATH/TO/vexo.com PATH/TO/args_recorder.exe RUNNER
#
# RUNNER (scripts/wine-run.sh) starts the Windows programs. The recorder
# stands in for vexo.exe and writes down the arguments it was given.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

# The programs run from another folder: their paths must not be relative.
companion=$(realpath "$1")
recorder=$(realpath "$2")
runner=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/app" "$work/run"
cp "$companion" "$work/app/vexo.com"

unset LANGUAGE LC_MESSAGES
export LC_ALL=C LANG=C
no_traffic_out

# A loopback lookup service, and a port that refuses connections.
coproc SERVER { exec python3 "$(dirname "${BASH_SOURCE[0]}")/lookup_server.py" 203.0.113.7; }
read -r open_port closed_port <&"${SERVER[0]}"
trap 'kill $SERVER_PID 2>/dev/null; rm -rf "$work"' EXIT

nl=$'\n'

# Runs the companion from the run folder; leaves its output in $out and $err
# and its status in $status.
companion() {
  (cd "$work/run" && "$runner" "$work/app/vexo.com" "$@" >"$work/stdout" 2>"$work/stderr" </dev/null)
  status=$?
  out=$(tr -d '\r' <"$work/stdout")
  err=$(tr -d '\r' <"$work/stderr")
}

describe_failure() {
  echo "  status: $status"
  echo "  stdout: ${out:0:2000}"
  echo "  stderr: ${err:0:2000}"
}

# The text roads, in the companion itself.
companion --version
check "version line" '[[ $status == 0 && $out == "Vexo 20261118.1204" && -z $err ]]'
check "language folder beside the companion" '[[ -s "$work/app/language/en.yaml" ]]'

companion -h
check "help" '[[ $status == 0 && -z $out && $err == "Usage: vexo.exe [options] "*"  -version"$nl"    	show version" ]]'

companion -x
check "flag error" \
  '[[ $status == 2 && -z $out && $err == "flag provided but not defined: -x"$nl"Usage: vexo.exe "* ]]'

cat >"$work/run/cli.yaml" <<YAML
public_ip_services: ["http://127.0.0.1:$open_port/ip"]
profiles:
  - name: Ports
    checks:
      - {type: tcp, name: open, host: 127.0.0.1, port: $open_port}
      - {type: tcp, name: closed, host: 127.0.0.1, port: $closed_port}
YAML
NO_PROXY=127.0.0.1 companion --cli --config cli.yaml --profile ports
check "text mode status" '[[ $status == 1 ]]'
check "text mode report" \
  '[[ $out == *$nl"Public IP: 203.0.113.7"$nl* && $out == *$nl"✔ Pass [TCP] open (127.0.0.1:$open_port): Connected, "* ]]'
check "closed port refused" \
  '[[ $out == *$nl"✘ Fail [TCP] closed (127.0.0.1:$closed_port): Connection refused (port closed)"$nl* ]]'
check "configuration read from the working folder" '[[ ! -e "$work/app/vexo.yaml" ]]'

# The window road without vexo.exe beside the companion.
companion --config cli.yaml
check "missing window program" \
  '[[ $status == 1 && -z $out && $err == "Cannot start "*"vexo.exe: "* ]]'

# The window road: vexo.exe (the recorder) gets the same arguments, and the
# companion does not wait for it.
cp "$recorder" "$work/app/vexo.exe"
args=(--config "my settings.yaml" "-profile=quick check" stray "" 'say "hi"' 'C:\dir\' 'a\\"b' 快速檢測 --cli)
# Wine turns the Unix arguments into Windows text by the locale's character
# set; UTF-8 keeps the Chinese argument whole.
LC_ALL=C.UTF-8 companion "${args[@]}"
check "window road returns 0 at once" '[[ $status == 0 && -z $out && -z $err && ! -e "$work/app/args.txt" ]]'
touch "$work/app/go"
for _ in $(seq 600); do
  [[ -e "$work/app/args.txt" ]] && break
  sleep 0.1
done
mapfile -d '' recorded <"$work/app/args.txt"
cwd=${recorded[0]:-}
received=("${recorded[@]:1}")
check "window program started in the same working folder" '[[ ${cwd,,} == *"\\run" ]]'
check "window program got the same arguments" \
  '[[ ${#received[@]} == ${#args[@]} && "$(printf "%s|" "${received[@]}")" == "$(printf "%s|" "${args[@]}")" ]]'
[[ $failed == 0 ]] || printf 'recorded: %q\n' "${recorded[@]}"

finish
