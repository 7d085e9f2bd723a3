#!/usr/bin/env bash
# The fresh-root check's mounts and their cleanup, with stand-ins for
# mmdebstrap and chroot on PATH (no network, no real root). Each scenario
# runs in a scratch mount namespace whose mounts are shared among themselves,
# as a systemd machine's are, holding a package cache whose files must
# survive:
#   - checkouts reached by a plain path, a path with a space and a symbolic
#     link, each with a mount an earlier, killed run left in its root (a bind
#     of the cache, or of /dev/pts);
#   - SIGTERM while the root is being made and while a step runs inside it,
#     with a process still writing into the root;
#   - SIGKILL while a step runs, then a run that clears what was left.
# Afterwards no process of the run is left, the root is gone, nothing is
# mounted under the checkout, and the mount tables (the scratch one and this
# machine's own) are as they were.
#
#   fresh_root_test.sh PATH/TO/fresh-root-check.sh
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/harness.sh"

script=$(realpath "$1")
if [[ $(id -u) -ne 0 ]] || ! unshare --mount true 2>/dev/null; then
  echo "skipped: needs root and mount namespaces"
  exit 77
fi

work=$(mktemp -d /tmp/vexo-fresh-root-test-XXXXXX)
# Stand-ins an old script leaves running stop when told.
cleanup() {
  local log
  for log in "$work"/*/log; do : >"$log/stop"; done
  sleep 0.2
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

# ---- Stand-ins ----

mkdir -p "$work/bin"
# Shared by both: with STAND_IN_HOLD naming the stand-in, it leaves a
# process writing into the root, says so, and waits. They hold a lock as
# long as any of them lives (their numbers are those of the check's own
# process namespace).
cat >"$work/bin/hold" <<'EOF'
#!/usr/bin/env bash
root=$1
exec 9>>"$STAND_IN_LOG/writer.lock"
flock 9
( n=0
  while [[ ! -e $STAND_IN_LOG/stop ]]; do
    mkdir -p "$root/writer" && : >"$root/writer/$((n++))"
    sleep 0.05
  done ) &
: >"$STAND_IN_LOG/held"
while [[ ! -e $STAND_IN_LOG/stop ]]; do sleep 0.1; done
EOF
cat >"$work/bin/mmdebstrap" <<'EOF'
#!/usr/bin/env bash
# Options, the release, the root, the sources: the folders the check uses.
set -eu
places=()
for a; do [[ $a == --* ]] || places+=("$a"); done
root=${places[1]}
mkdir -p "$root"/{etc,proc,dev,sys,var/cache/apt/archives}
if [[ ${STAND_IN_HOLD:-} == mmdebstrap ]]; then exec hold "$root"; fi
EOF
cat >"$work/bin/chroot" <<'EOF'
#!/usr/bin/env bash
# Notes the mounts this step sees and fetches a package into the cache.
set -eu
root=$1
findmnt --noheadings --raw --output TARGET | while IFS= read -r t; do printf -v t "%b" "$t"; printf "%s\n" "$t"; done >"$STAND_IN_LOG/mounted"
echo fetched >"$root/var/cache/apt/archives/fetched.deb"
if [[ ${STAND_IN_HOLD:-} == chroot ]]; then exec hold "$root"; fi
EOF
chmod +x "$work/bin"/*

# The mount points a run could touch, decoded and sorted: /, /dev, /proc,
# /sys and what lies under them, and the test's own folder (other tests
# mount and unmount elsewhere meanwhile); with a folder, less what lies in
# it.
mount_points() {
  local target
  findmnt --noheadings --raw --output TARGET | while IFS= read -r target; do
    printf -v target '%b' "$target"
    [[ $target =~ ^(/|/dev(/.*)?|/proc(/.*)?|/sys(/.*)?|/tmp/vexo-fresh-root-test-.*)$ ]] || continue
    if [[ -z ${1:-} || ($target != "$1" && $target != "$1"/*) ]]; then printf '%s\n' "$target"; fi
  done | sort
}
mounts_inside() {
  local target
  findmnt --noheadings --raw --output TARGET | while IFS= read -r target; do
    printf -v target '%b' "$target"
    if [[ $target == "$1"/* ]]; then printf '%s\n' "$target"; fi
  done
}

# ---- One scenario, inside its scratch namespace ----

# scenario CASE_DIR CHECKOUT ENTRY LEFTOVER SIGNAL: writes what it saw into
# CASE_DIR/log.
scenario() {
  local dir=$1 checkout=$2 entry=$3 leftover=$4 signal=$5
  local log=$dir/log root pid
  mount --make-rshared /
  mount_points "$dir" >"$log/table-before"
  root=$(realpath "$checkout")/build/fresh-root
  case $leftover in
    cache)
      mkdir -p "$root/var/cache/apt/archives"
      mount --bind "$dir/cache/archives" "$root/var/cache/apt/archives"
      ;;
    pts)
      mkdir -p "$root/dev/pts"
      mount --bind /dev/pts "$root/dev/pts"
      ;;
  esac

  export STAND_IN_LOG=$log VEXO_FRESH_ROOT_CACHE=$dir/cache
  case $signal in
    TERM-making) export STAND_IN_HOLD=mmdebstrap ;;
    TERM-inside | KILL-inside) export STAND_IN_HOLD=chroot ;;
    *) unset STAND_IN_HOLD ;;
  esac
  PATH=$work/bin:$PATH bash "$entry/scripts/fresh-root-check.sh" >"$log/run" 2>&1 &
  pid=$!
  if [[ $signal != none ]]; then
    if wait_for 60 '[[ -e $log/held ]]'; then kill -s "${signal%%-*}" "$pid"; fi
  fi
  if wait_for 60 '! kill -0 "$pid" 2>/dev/null'; then
    wait "$pid"
    echo $? >"$log/status"
  else
    echo "still running" >"$log/status"
    kill -KILL "$pid"
  fi
  # Whether the writer outlived the script, as soon as the script is gone.
  writer_ended() { [[ ! -e $log/writer.lock ]] || flock -n "$log/writer.lock" true; }
  writer_ended || echo alive >"$log/writer"
  if [[ $signal == KILL-* ]]; then
    # The namespaces go down with it; then a run clears what was left.
    wait_for 10 writer_ended || echo alive >"$log/writer-later"
    mounts_inside "$dir" >"$log/mounts-killed"
    unset STAND_IN_HOLD
    PATH=$work/bin:$PATH bash "$entry/scripts/fresh-root-check.sh" >"$log/run-again" 2>&1
    echo $? >"$log/status-again"
  fi
  [[ -e $root ]] && echo present >"$log/root"
  mounts_inside "$dir" >"$log/mounts-after"
  mount_points "$dir" >"$log/table-after"
}

# ---- The scenarios ----

mount_points >"$work/machine-before"
count=0
run_case() {
  local name=$1 path=$2 leftover=$3 signal=$4
  local dir=$work/$((++count)) checkout entry kept="kept by case $count"
  mkdir -p "$dir/log" "$dir/cache/archives"
  echo "$kept" >"$dir/cache/archives/kept.deb"
  case $path in
    plain) checkout=$dir/checkout entry=$checkout ;;
    space) checkout="$dir/check out" entry=$checkout ;;
    link)
      checkout=$dir/real entry=$dir/link
      mkdir -p "$checkout"
      ln -s real "$entry"
      ;;
  esac
  mkdir -p "$checkout/scripts"
  cp "$script" "$checkout/scripts/fresh-root-check.sh"
  echo "a file of the checkout" >"$checkout/README.md"

  export -f scenario mount_points mounts_inside wait_for
  export work
  unshare --mount --propagation private -- bash -c 'scenario "$@"' scenario \
    "$dir" "$checkout" "$entry" "$leftover" "$signal"

  local log=$dir/log
  # shellcheck disable=SC2034 # read by the conditions below
  local real_root
  real_root=$(realpath "$checkout")/build/fresh-root
  describe_failure() { sed 's/^/    /' "$log/run" "$log/run-again" 2>/dev/null | tail -n 20; }
  case $signal in
    none) check "$name: the run succeeds" '[[ $(cat "$log/status") == 0 ]]' ;;
    TERM-*) check "$name: the run ends, reporting the signal" '[[ $(cat "$log/status") == 143 ]]' ;;
  esac
  if [[ $signal == none ]]; then
    local point
    for point in proc dev dev/pts sys var/cache/apt/archives; do
      check "$name: $point is mounted in the root while a step runs" \
        "grep -qxF -- \"\$real_root/$point\" \"\$log/mounted\""
    done
    check "$name: a package fetched inside lands in the cache" \
      '[[ $(cat "$dir/cache/archives/fetched.deb" 2>/dev/null) == fetched ]]'
  fi
  if [[ $signal == KILL-* ]]; then
    check "$name: the writer ends with the killed run" '[[ ! -e $log/writer-later ]]'
    check "$name: nothing stays mounted after the kill" '[[ ! -s $log/mounts-killed ]]'
    check "$name: the next run succeeds" '[[ $(cat "$log/status-again") == 0 ]]'
  else
    check "$name: no process of the run outlives it" '[[ ! -e $log/writer ]]'
  fi
  check "$name: the cache keeps its packages" '[[ $(cat "$dir/cache/archives/kept.deb" 2>/dev/null) == "$kept" ]]'
  check "$name: the root is removed" '[[ ! -e $log/root ]]'
  check "$name: nothing stays mounted under the checkout" '[[ ! -s $log/mounts-after ]]'
  check "$name: the mount table is as it was" 'diff "$log/table-before" "$log/table-after"'
  unset -f describe_failure
}

for path in plain space link; do
  for leftover in cache pts; do
    run_case "$path path, $leftover left mounted" "$path" "$leftover" none
  done
done
run_case "SIGTERM while the root is made" plain none TERM-making
run_case "SIGTERM during a step inside" space cache TERM-inside
run_case "SIGKILL during a step inside" link pts KILL-inside

mount_points >"$work/machine-after"
check "this machine's mount table is as it was" 'diff "$work/machine-before" "$work/machine-after"'
finish "fresh root"
