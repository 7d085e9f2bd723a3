#!/usr/bin/env bash
# Runs the built program as a user would and checks what it prints, its exit
# status and the files it leaves behind.
#
#   cli_test.sh PATH/TO/vexo[.exe] VERSION [RUNNER]
#
# VERSION is the version the program must print, as the build defines it.
# RUNNER (for example scripts/wine-run.sh) starts the Windows build.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

binary=$1
version=$2
runner=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A copy in a folder of its own, so that the files the program writes
# beside itself land there.
exe="$work/app/$(basename "$binary")"
mkdir -p "$work/app"
cp "$binary" "$exe"
# The libcurl that a native build puts beside the program goes with it.
own_curl="$(dirname "$binary")/libvexo-curl.so.4"
[[ -z $runner && -f $own_curl ]] && cp "$own_curl" "$work/app/"

# The system language decides the help texts; English is expected here.
unset LANGUAGE LC_MESSAGES
export LC_ALL=C LANG=C

# Nothing may leave the machine: every lookup service of a configuration
# that names real ones goes through a proxy that refuses at once.
no_traffic_out

# A loopback lookup service, and a port that refuses connections.
coproc SERVER { exec python3 "$(dirname "${BASH_SOURCE[0]}")/lookup_server.py" 203.0.113.7; }
read -r open_port closed_port <&"${SERVER[0]}"
trap 'kill $SERVER_PID 2>/dev/null; rm -rf "$work"' EXIT

nl=$'\n'

# Runs the program; leaves its output in $out and $err and its status in $status.
vexo() {
  local cmd=("$exe" "$@")
  [[ -n $runner ]] && cmd=("$runner" "${cmd[@]}")
  "${cmd[@]}" >"$work/stdout" 2>"$work/stderr" </dev/null
  status=$?
  out=$(tr -d '\r' <"$work/stdout")
  err=$(tr -d '\r' <"$work/stderr")
}

describe_failure() {
  echo "  status: $status"
  echo "  stdout: ${out:0:2000}"
  echo "  stderr: ${err:0:2000}"
}

usage_head="Usage: vexo.exe [options] (edit vexo.yaml for title, auto refresh and other settings)
  -cli
    	print results as text (no window)
  -config string"
usage_tail="  -profile string
    	with --cli: run the named test profile from vexo.yaml
  -version
    	show version"

# The usage: fixed lines around the default path, which depends on where
# the program lies.
check_usage() {
  local text=$1 name=$2
  local head tail middle
  head=$(printf '%s\n' "$text" | head -n 4)
  middle=$(printf '%s\n' "$text" | sed -n 5p)
  tail=$(printf '%s\n' "$text" | tail -n 4)
  check "$name: usage head" '[[ $head == "$usage_head" ]]'
  check "$name: usage tail" '[[ $tail == "$usage_tail" ]]'
  check "$name: config default" \
    '[[ $middle == "    	config file path (all settings live in this file) (default \""*"vexo.yaml\")" ]]'
}

vexo --version
check "version line" '[[ $status == 0 && $out == "Vexo $version" && -z $err ]]'

vexo --version --cli
check "version before cli" '[[ $status == 0 && $out == "Vexo $version" ]]'

# Asked for, the start-up trace goes to standard error, one line per phase
# reached, and changes nothing else.
VEXO_STARTUP_TRACE=- vexo --version
check "start-up trace on standard error" \
  '[[ $status == 0 && $out == "Vexo $version" && $err =~ ^\ *[0-9]+\.[0-9]\ ms\ \ entry$nl\ *[0-9]+\.[0-9]\ ms\ \ catalog$ ]]'

check "language folder written beside the program" \
  '[[ $(ls "$work/app/language" | sort | tr "\n" " ") == "en.yaml id.yaml my.yaml th.yaml vi.yaml zh-CN.yaml zh-TW.yaml " ]]'

vexo -h
check "help exits 0 with usage on stderr" '[[ $status == 0 && -z $out ]]'
check_usage "$err" "-h"

vexo --help -x
check "help stops parsing" '[[ $status == 0 ]]'

for case in "-x|flag provided but not defined: -x" \
            "---x|bad flag syntax: ---x" \
            "-cli=maybe|invalid boolean flag cli: parse error" \
            "--profile|flag needs an argument: -profile"; do
  arg=${case%%|*}
  message=${case#*|}
  vexo $arg
  first=$(printf '%s\n' "$err" | head -n 1)
  check "$arg: message and status 2" '[[ $status == 2 && $first == "$message" && -z $out ]]'
  check_usage "$(printf '%s\n' "$err" | tail -n +2)" "$arg"
done

# The system's language decides the help texts before any configuration is
# read: Thai here, taken from the language file the program wrote out. (On
# Linux the locale variables name the language; Wine keeps its own setting.)
if [[ -z $runner ]]; then
  thai_usage=$(sed -n 's/^  cli\.usage: "\(.*\)"$/\1/p' "$work/app/language/th.yaml")
  LC_ALL= LANG=th_TH.UTF-8 vexo -h
  first=$(printf '%s\n' "$err" | head -n 1)
  check "help in the system's language" '[[ $status == 0 && -n $thai_usage && $first == "$thai_usage" ]]'
fi

# Text mode with a missing configuration file in a writable folder: the
# template is written there first.
mkdir -p "$work/conf"
vexo --cli --config "$work/conf/vexo.yaml"
check "template written for --config" '[[ -s "$work/conf/vexo.yaml" ]] && grep -q "快速檢測" "$work/conf/vexo.yaml"'
check "no configuration beside the program" '[[ ! -e "$work/app/vexo.yaml" ]]'

# Twenty first starts at once, in an empty folder of a program that has
# never run: every one must read the whole template (its profiles are all
# listed), and the folder must hold the complete files and nothing else.
sources="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../src" && pwd)"
race="$work/race"
mkdir -p "$race/app"
cp "$binary" "$race/app/"
race_exe="$race/app/$(basename "$binary")"
race_pids=()
for i in $(seq 1 20); do
  cmd=("$race_exe" --cli --config "$race/vexo.yaml" --profile "no such profile")
  [[ -n $runner ]] && cmd=("$runner" "${cmd[@]}")
  "${cmd[@]}" >"$race/out.$i" 2>"$race/err.$i" </dev/null &
  race_pids+=($!)
done
race_expected='Test profile "no such profile" not found. Available: 快速檢測, DNS 伺服器, 國內常用網站, 雲端與國際, 路徑追蹤'
race_bad=0
for i in "${!race_pids[@]}"; do
  wait "${race_pids[$i]}"
  status=$?
  out=$(tr -d '\r' <"$race/out.$((i + 1))")
  err=$(tr -d '\r' <"$race/err.$((i + 1))")
  if [[ $status != 2 || -n $out || $err != "$race_expected" ]]; then
    race_bad=$((race_bad + 1))
    check "concurrent start $((i + 1)) sees the whole template" false
  fi
done
rm -f "$race"/out.* "$race"/err.*
check "concurrent starts all see the whole template" '[[ $race_bad == 0 ]]'
check "concurrent starts write the template whole" 'cmp -s "$race/vexo.yaml" "$sources/config/template.yaml"'
race_files=$(cd "$race" && find . -type f | sort | tr "\n" " ")
check "concurrent starts leave nothing else" \
  '[[ $race_files == "./app/language/en.yaml ./app/language/id.yaml ./app/language/my.yaml ./app/language/th.yaml ./app/language/vi.yaml ./app/language/zh-CN.yaml ./app/language/zh-TW.yaml ./app/$(basename "$binary") ./vexo.yaml " ]]'
for f in "$sources"/i18n/language/*.yaml; do
  check "concurrent starts write $(basename "$f") whole" 'cmp -s "$race/app/language/$(basename "$f")" "$f"'
done

# Arguments after the first non-flag are ignored, even when they look like flags.
vexo stray --version
check "stops at first non-flag" '[[ $out != *Vexo* ]]'

# Text mode on a configuration of the test's own.
cat >"$work/conf/cli.yaml" <<YAML
title: "T <hostname>"
public_ip_services: ["http://127.0.0.1:$open_port/ip"]
profiles:
  - name: Mixed
    checks:
      - {type: tcp, name: open, host: 127.0.0.1, port: $open_port}
      - {type: tcp, host: 127.0.0.1, port: $closed_port}
      - {type: tcp, host: x}
  - name: All Pass
    checks:
      - {type: tcp, host: 127.0.0.1, port: $open_port}
  - name: Every kind
    checks:
      - {type: ping, name: Loopback, host: 127.0.0.1, count: 2}
      - {type: tracert, host: 127.0.0.1, max_hops: 3}
      - {type: dns, host: localhost}
      - {type: dns, host: example.test, server: "127.0.0.1:$closed_port", timeout_ms: 300}
      - {type: tcp, host: localhost, port: $open_port}
      - {type: ping, host: "fe80::1"}
YAML
NO_PROXY=127.0.0.1 vexo --cli --config "$work/conf/cli.yaml"
info_status=$status
check "information report" '[[ $out == "[T "*"] "* && $out == *$nl"Public IP: 203.0.113.7"$nl* && -z $err ]]'
# Without a default route the record has an error, and the status says so.
expected_info_status=0
[[ $out == *"Internet adapter: Unavailable"* ]] && expected_info_status=1
check "information status" '[[ $info_status == $expected_info_status ]]'

# Natively the lookup loads the libcurl for HTTP and HTTPS that lies beside
# the program, and none of the libraries that come with the system's
# libcurl; without it, the system's libcurl serves and the report is the
# same. The dynamic linker names every file it loads.
if [[ -z $runner ]]; then
  public_line=$'\n'"Public IP: 203.0.113.7"$'\n'
  # The variable must reach the program alone, not the tools around it.
  lookup_naming_files() {
    NO_PROXY=127.0.0.1 LD_DEBUG=files "$exe" --cli --config "$work/conf/cli.yaml" \
      >"$work/stdout" 2>"$work/stderr" </dev/null
    status=$?
    out=$(<"$work/stdout")
    err=$(<"$work/stderr")
  }
  if [[ -f $work/app/libvexo-curl.so.4 ]]; then
    lookup_naming_files
    check "libcurl beside the program: report" \
      '[[ $status == $info_status && $out == *"$public_line"* ]]'
    check "libcurl beside the program: loaded" \
      '[[ $err == *"file=$work/app/libvexo-curl.so.4 "* ]]'
    for library in libcurl.so.4 libgnutls libgssapi_krb5 libldap libsasl2 librtmp libssh2 \
      libnghttp2 libidn2 libpsl libzstd libbrotlidec; do
      check "libcurl beside the program: $library not loaded" '[[ $err != *"file=$library"* ]]'
    done
    mkdir -p "$work/aside"
    mv "$work/app/libvexo-curl.so.4" "$work/aside/"
  else
    echo "cli_test: the libcurl beside the program is not checked: $own_curl is missing" \
      "(scripts/build-linux-deps.sh makes it)"
  fi
  lookup_naming_files
  check "system libcurl: report" '[[ $status == $info_status && $out == *"$public_line"* ]]'
  check "system libcurl: loaded" '[[ $err == *"file=libcurl.so.4 "* ]]'
  [[ -f $work/aside/libvexo-curl.so.4 ]] && mv "$work/aside/libvexo-curl.so.4" "$work/app/"
fi

NO_PROXY=127.0.0.1 vexo --cli --config "$work/conf/cli.yaml" --profile "  all PASS "
check "profile matched ignoring case and spaces" \
  '[[ $status == $info_status && $out == *"== Network test: All Pass (finished "*", 1 Pass) =="* && $out == *"✔ Pass [TCP] 127.0.0.1:$open_port: Connected, "* ]]'

NO_PROXY=127.0.0.1 vexo --cli --config "$work/conf/cli.yaml" --profile Nope
check "unknown profile" \
  '[[ $status == 2 && -z $out && $err == "Test profile \"Nope\" not found. Available: Mixed, All Pass, Every kind" ]]'

NO_PROXY=127.0.0.1 vexo --cli --config "$work/conf/cli.yaml" --profile mixed
check "mixed profile fails" '[[ $status == 1 ]]'
check "mixed profile report" '[[ $out == *"== Network test: Mixed (finished "*", 1 Pass / 2 Fail) =="* ]]'
check "open port line" '[[ $out == *$nl"✔ Pass [TCP] open (127.0.0.1:$open_port): Connected, "* ]]'
check "closed port line" \
  '[[ $out == *$nl"✘ Fail [TCP] 127.0.0.1:$closed_port: Connection refused (port closed)"$nl* ]]'
check "configuration error line" '[[ $out == *$nl"✘ Fail [TCP] x: Item 3: tcp is missing port"$nl* ]]'
check "details" \
  '[[ $out == *$nl"-- Details --"$nl"[TCP] open (127.0.0.1:$open_port) — ✔ Pass"$nl"Connected to 127.0.0.1:$open_port (127.0.0.1:$open_port) in "* ]]'
check "config error detail" '[[ $out == *$nl"[TCP] x — ✘ Fail"$nl"Config error: Item 3: tcp is missing port" ]]'

# Every kind of item in one run. The dns item aimed at a closed port fails;
# nothing is asked of any outside server.
NO_PROXY=127.0.0.1 vexo --cli --config "$work/conf/cli.yaml" --profile "every kind"
check "every kind: status" '[[ $status == 1 ]]'
check "every kind: header" '[[ $out == *"== Network test: Every kind (finished "*", 4 Pass / 2 Fail) =="* ]]'
check "every kind: ping" '[[ $out == *$nl"✔ Pass [Ping] Loopback (127.0.0.1): 2/2 received, avg "* ]]'
check "every kind: trace" '[[ $out == *$nl"✔ Pass [Tracert] 127.0.0.1: Reached at hop 1, "* ]]'
check "every kind: system dns" '[[ $out == *$nl"✔ Pass [DNS] localhost: 127.0.0.1"* ]]'
check "every kind: dns server" \
  '[[ $out == *$nl"✘ Fail [DNS] example.test @127.0.0.1:$closed_port: "* ]]'
check "every kind: tcp by name" '[[ $out == *$nl"✔ Pass [TCP] localhost:$open_port: Connected, "* ]]'
check "every kind: ipv6 ping" '[[ $out == *$nl"✘ Fail [Ping] fe80::1: IPv4 only"$nl* ]]'
check "every kind: ping details" \
  '[[ $out == *$nl"[Ping] Loopback (127.0.0.1) — ✔ Pass"$nl"Ping 127.0.0.1 (2 times, timeout 1000 ms):"$nl"Reply from 127.0.0.1: time="* ]]'
check "every kind: trace details" \
  '[[ $out == *$nl"Tracing route to 127.0.0.1 (max 3 hops):"$nl"  1  "*"  127.0.0.1"$nl"Trace complete."$nl* ]]'
check "every kind: dns details" '[[ $out == *$nl"Resolved localhost via system DNS ("*"):"$nl"  127.0.0.1"* ]]'

# Redaction: what the text mode prints hides the MAC addresses, the public
# address and the computer's name behind stand-ins; the tests run on the
# real values. The values to look for come from the plain run above.
NO_PROXY=127.0.0.1 vexo --cli --config "$work/conf/cli.yaml"
plain=$out
check "plain report says nothing of redaction" '[[ $plain != *"Redacted:"* ]]'
host_name=$(printf '%s\n' "$plain" | sed -n 's/^Computer: //p')
mapfile -t macs < <(printf '%s\n' "$plain" | sed -n 's/^\(Local\|Gateway\) MAC: \([0-9A-Fa-f][0-9A-Fa-f][-:].*\)$/\2/p' | sort -u)
cat >"$work/conf/redact.yaml" <<YAML
title: "T <hostname>"
public_ip_services: ["http://127.0.0.1:$open_port/ip"]
redact: [mac, public_ip, computer_name]
profiles:
  - name: Own
    checks:
      - {type: tcp, host: 127.0.0.1, port: $open_port}
      - {type: dns, host: "<hostname>", server: "127.0.0.1:$closed_port", timeout_ms: 300}
YAML
check_redacted() {
  local name=$1
  check "$name: note on the second line" \
    '[[ $(printf "%s\n" "$out" | sed -n 2p) == "Redacted: MAC addresses, public IP addresses, computer name" ]]'
  check "$name: stand-ins" \
    '[[ $out == "[T computer-1] "* && $out == *$nl"Computer: computer-1"$nl"Public IP: public-1"$nl* ]]'
  check "$name: no public address" '[[ $out != *203.0.113.7* ]]'
  if [[ -n $host_name ]]; then
    check "$name: no computer name" \
      '[[ $out != *"Computer: $host_name"* && $out != *"[T $host_name]"* ]]'
    # A short name may be part of other words; a longer one appears nowhere.
    (( ${#host_name} >= 6 )) && check "$name: the name nowhere" '[[ $out != *"$host_name"* ]]'
  fi
  for mac in "${macs[@]}"; do
    check "$name: no MAC $mac" '[[ $out != *"$mac"* ]]'
  done
  (( ${#macs[@]} > 0 )) && check "$name: MAC stand-in" '[[ $out == *$nl"Local MAC: MAC-1"$nl* ]]'
}
NO_PROXY=127.0.0.1 vexo --cli --config "$work/conf/redact.yaml" --profile own
check "redacted run: status as the plain one" '[[ $status == 1 && -z $err ]]'
check_redacted "redacted run"
check "redacted run: private addresses kept" \
  '[[ $out == *"[TCP] 127.0.0.1:$open_port: Connected, "* ]]'
check "redacted run: test host" \
  '[[ $out == *$nl"✘ Fail [DNS] computer-1 @127.0.0.1:$closed_port: "* && $out == *$nl"[DNS] computer-1 @127.0.0.1:$closed_port — ✘ Fail"$nl* ]]'
check "redacted run: one note" '[[ $(grep -c "^Redacted: " <<<"$out") == 1 ]]'

# An unknown word is named on standard error and hides all three kinds.
sed -i 's/^redact: .*/redact: [macs]/' "$work/conf/redact.yaml"
NO_PROXY=127.0.0.1 vexo --cli --config "$work/conf/redact.yaml"
check "unknown redact word: warning" \
  '[[ $err == "Warning: redact: unknown value \"macs\" (use mac / public_ip / computer_name); hiding all three" ]]'
check "unknown redact word: status as the plain one" '[[ $status == $info_status ]]'
check_redacted "unknown redact word"

# A file with a syntax error: a warning, then the defaults.
printf 'title: [unclosed\nprofiles: []\n' >"$work/conf/broken.yaml"
vexo --cli --config "$work/conf/broken.yaml"
check "syntax error warns" '[[ $err == "Warning: broken.yaml format error: "*" (running with defaults)" && $out == "[Vexo] "* ]]'
vexo --cli --config "$work/conf/broken.yaml" --profile any
check "syntax error has no profiles" '[[ $status == 2 && $err == *"Available: " ]]'

if [[ -z $runner ]]; then
  vexo
  check "window road on Linux" '[[ $status == 1 && $err == *"needs Windows"* ]]'
  check "window road still writes the configuration" '[[ -s "$work/app/vexo.yaml" ]]'
fi

finish
