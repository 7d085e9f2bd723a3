#!/usr/bin/env bash
# Checks a release as a Windows user would meet it: the checksums pass, the
# zip unpacks into a folder with a space and non-ASCII letters in its name,
# and in a fresh Wine prefix vexo.com prints its version and its report and
# vexo.exe opens its window (a picture of it is left in ARTIFACTS). The
# first start writes vexo.yaml and the language folder beside the programs
# and nothing else anywhere in the prefix.
#
#   user_check.sh DIST ARTIFACTS
#
# Needs root: Wine runs in a network namespace of its own with nothing but
# loopback, so no report reaches outside this machine.
set -uo pipefail

dist=$(realpath "$1")
artifacts=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../e2e/harness.sh"

for tool in Xvfb openbox xdotool import python3 ip; do
  command -v "$tool" >/dev/null || { echo "user_check: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done
((EUID == 0)) || { echo "user_check: needs root for its network namespace" >&2; exit 1; }

mkdir -p "$artifacts"
artifacts=$(realpath "$artifacts")
rm -f "$artifacts/release-window.png"
work=$(mktemp -d)
netns=vexo-release-$$
pids=()
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

# Wine is kept to the work folder: its own home, no menu entries written
# into the host's, no dialog asking for Mono or Gecko.
export HOME=$work/home WINEPREFIX=$work/prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset LANGUAGE LC_MESSAGES
mkdir -p "$HOME"

cleanup() {
  in_netns "$wineserver" -k 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  ip netns delete "$netns" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

in_netns() { ip netns exec "$netns" "$@"; }

ip netns add "$netns" || exit 1
in_netns ip link set lo up

# The checksums, as published beside the zip.
expect "sha256sum -c SHA256SUMS" bash -c "cd '$dist' && sha256sum --quiet -c SHA256SUMS"
zip=$(find "$dist" -maxdepth 1 -name 'vexo-*-windows-x64.zip' | head -n1)
check "a zip in $dist" '[[ -f $zip ]]'
version=$(basename "$zip" | sed 's/^vexo-\(.*\)-windows-x64\.zip$/\1/')

# A fresh prefix; the wineserver it starts lives in the namespace.
in_netns "$wine" wineboot -i </dev/null >"$work/wineboot.log" 2>&1 ||
  { cat "$work/wineboot.log" >&2; exit 1; }
in_netns "$wineserver" -w

folder_name="Vexo Prüfung ñ 測試"
app="$WINEPREFIX/drive_c/$folder_name"
windows_app="C:\\$folder_name"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$app"
check "the zip's files unpacked" '[[ -f $app/vexo.exe && -f $app/vexo.com && -f $app/README.txt && -f $app/THIRD-PARTY-NOTICES.txt ]]'

# Every file of the prefix with its contents' hash; a registry file key by
# key, without the time of each key's last change. The keys of the devices
# that Wine's display and network drivers find at every start are Wine's
# own: they change when any window opens, not with what the program does.
snapshot() {
  python3 - "$WINEPREFIX" <<'PY'
import hashlib, os, re, sys
root = sys.argv[1]
wine_devices = re.compile(r"^\[(System\\\\CurrentControlSet\\\\(Control\\\\(Class|DeviceClasses|Video)|Enum)"
                          r"|Software\\\\Wine\\\\Fonts|Hardware"
                          r"|Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\NetworkCards)", re.I)
def hive(rel, text):
    key, lines = None, []
    def emit():
        if key and not wine_devices.match(key):
            print(rel, key, hashlib.sha256("\n".join(lines).encode()).hexdigest())
    for line in text.splitlines():
        if line.startswith("["):
            emit()
            key, lines = re.sub(r"\]\s+\d+$", "]", line), []
        elif key and line and not line.startswith("#time="):
            lines.append(line)
    emit()
for base, dirs, files in os.walk(root):
    dirs.sort()
    for name in sorted(dirs + files):
        path = os.path.join(base, name)
        rel = os.path.relpath(path, root)
        if os.path.islink(path) or os.path.isdir(path):
            print(rel, "link" if os.path.islink(path) else "dir")
        elif name.endswith(".reg") and base == root:
            hive(rel, open(path, encoding="utf-8", errors="replace").read())
        else:
            print(rel, hashlib.sha256(open(path, "rb").read()).hexdigest())
PY
}
in_netns "$wineserver" -k
in_netns "$wineserver" -w
snapshot >"$work/before"

run() {
  (cd "$app" && in_netns "$wine" "$windows_app\\vexo.com" "$@" >"$work/stdout" 2>"$work/stderr" </dev/null)
  status=$?
  out=$(tr -d '\r' <"$work/stdout")
}
describe_failure() {
  echo "  status: ${status:-}"
  echo "  stdout: ${out:0:1500}"
  echo "  stderr: $(head -c 1500 "$work/stderr" 2>/dev/null)"
}

run --version
check "vexo.com --version names the zip's version" '[[ $status == 0 && $out == "Vexo $version" ]]'
run --cli
# Without a network some information cannot be found: status 1, and the
# report still shows what there is.
check "vexo.com --cli prints the report" '[[ ($status == 0 || $status == 1) && $out == "[Vexo] "*"Public IP: "* ]]'

# The window, once, on a virtual display outside the namespace: Wine reaches
# it through its socket file.
if start_display 1024x768 "$work"; then
  (cd "$app" && exec ip netns exec "$netns" "$wine" "$windows_app\\vexo.exe" </dev/null \
    >"$work/window.log" 2>&1) &
  pids+=($!)
  window=
  wait_for 60 'window=$(xdotool search --onlyvisible --name "^Vexo" 2>/dev/null | head -n1); [[ -n $window ]]'
  check "vexo.exe opens its window" '[[ -n $window ]]'
  if [[ -n $window ]]; then
    # Its first page settles once the public address lookup has failed.
    sleep 3
    import -window root "$artifacts/release-window.png"
    check "a picture of the window" '[[ -s $artifacts/release-window.png ]]'
    xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 2>/dev/null
    wait_for 20 '! xdotool search --onlyvisible --name "^Vexo" >/dev/null 2>&1'
  fi
else
  check "a virtual display" false
fi
in_netns "$wineserver" -k
in_netns "$wineserver" -w

snapshot >"$work/after"
# What the first start may add: the settings and the language folder beside
# the programs, and nothing else.
changed=$(diff "$work/before" "$work/after" | sed -n 's/^[<>] //p' |
  grep -v -E "^drive_c/$folder_name/(vexo\.yaml|language(/[^/ ]+\.yaml)?) " || true)
check "the first start writes only beside the programs" '[[ -z $changed ]]'
[[ -n $changed ]] && printf '  changed in the prefix: %s\n' "$changed"
check "vexo.yaml beside the programs" '[[ -s $app/vexo.yaml ]]'
check "the language folder beside the programs" '[[ -s $app/language/en.yaml ]]'

finish "release user check"
