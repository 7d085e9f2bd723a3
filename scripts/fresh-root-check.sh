#!/usr/bin/env bash
# Proves the install step on a machine made from nothing: builds a throwaway
# minimal root of this machine's Debian release with this machine's own apt
# sources and settings, copies this checkout into it, and inside it, as root:
#   - runs `bash scripts/run.sh --version` (the native packages, the build and
#     the program's first start),
#   - runs `bash scripts/setup.sh` (every group), then scripts/check-tools.sh.
#
#   fresh-root-check.sh
#
# Needs root (mmdebstrap, chroot and mounts), through sudo if need be. The root lives in
# build/fresh-root and is removed afterwards; downloaded packages are kept in
# $VEXO_FRESH_ROOT_CACHE (default /var/cache/vexo-fresh-root) for the next
# run, since apt checks every package against the indexes before using it.
#
# Everything runs in mount and process namespaces of the script's own: the
# mounts into the root are seen nowhere else, and when the script ends, or is
# killed, every mount and every process it started ends with it. Nothing in
# the root is removed while anything is mounted there or still runs.
set -euo pipefail
script=$(realpath "${BASH_SOURCE[0]}")
cd "$(dirname "$script")/.."
# The real path, as the mount table shows it.
checkout=$(pwd -P)

say() { printf 'fresh-root: %s\n' "$*"; }

if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1; then exec sudo bash "$script" "$@"; fi
  say "error: needs root (it builds a root file system and chroots into it)" >&2
  exit 1
fi

# ---- Outside: starts the body in namespaces of its own and waits for it ----

# The body is the first process of its process namespace, so its own
# number there is 1.
if [[ ${VEXO_FRESH_ROOT_INSIDE:-} != 1 || $$ -ne 1 ]]; then
  if ! command -v mmdebstrap >/dev/null 2>&1; then
    say "installing mmdebstrap"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends mmdebstrap >/dev/null
  fi
  # unshare blocks SIGTERM and SIGINT while it waits, so a signal for the
  # script is passed to the body, which stops everything and cleans up
  # before it ends; before the body has started, the namespaces just end.
  # And if this script is killed outright, unshare is killed with it, and so
  # the body and all in its namespaces.
  VEXO_FRESH_ROOT_INSIDE=1 setpriv --pdeathsig KILL -- unshare --mount --propagation private \
    --pid --mount-proc --fork --kill-child -- bash "$script" "$@" &
  namespaces=$!
  forward() {
    local body
    body=$(cat "/proc/$namespaces/task/$namespaces/children" 2>/dev/null) || true
    if [[ -n $body ]]; then
      # shellcheck disable=SC2086
      kill -s "$1" $body 2>/dev/null || true
    else
      kill -s KILL "$namespaces" 2>/dev/null || true
    fi
  }
  for signal in TERM INT HUP; do
    # shellcheck disable=SC2064
    trap "forward $signal" "$signal"
  done
  # wait returns early for each signal that came; the body's end is awaited
  # all the same.
  while :; do
    status=0
    wait "$namespaces" || status=$?
    kill -0 "$namespaces" 2>/dev/null || exit "$status"
  done
fi
unset VEXO_FRESH_ROOT_INSIDE

# ---- Inside: the whole check, in the namespaces ----

# shellcheck disable=SC1091
release=$(. /etc/os-release && echo "${VERSION_CODENAME:?no release code name in /etc/os-release}")

# This machine's binary package sources, as they are; the source-package
# entries that setup.sh writes are left out, so the root has to make its own.
sources=()
for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list /etc/apt/sources.list; do
  [[ -s $f ]] || continue
  [[ $(basename "$f") == vexo-src* ]] && continue
  sources+=("$f")
done
if ((${#sources[@]} == 0)); then
  say "error: no apt sources on this machine" >&2
  exit 1
fi

# This machine's apt settings, but for the container image's own tweaks
# (one of them empties the package cache after every install).
aptopts=()
for f in /etc/apt/apt.conf.d/*; do
  [[ -f $f && $(basename "$f") != docker-* ]] && aptopts+=(--aptopt="$f")
done

mkdir -p "$checkout/build"
root=$(realpath "$checkout/build")/fresh-root
if [[ -L $root ]]; then
  say "error: $root is a symbolic link; it is not removed through it" >&2
  exit 1
fi
cache=${VEXO_FRESH_ROOT_CACHE:-/var/cache/vexo-fresh-root}
mkdir -p "$cache/archives/partial"
cache=$(realpath "$cache")

# The mount points at or under a folder, deepest first, as the mount table
# gives them (it writes a space, a backslash and the like as \xNN).
mounts_under() {
  local table target
  table=$(findmnt --noheadings --raw --output TARGET)
  while IFS= read -r target; do
    printf -v target '%b' "$target"
    if [[ $target == "$1" || $target == "$1"/* ]]; then printf '%s\n' "$target"; fi
  done <<<"$table" | sort -r
}

# Ends every other process of the namespace (the body is its first), and
# waits until they are gone.
stop_others() {
  kill -s KILL -1 2>/dev/null || true
  local tries
  for ((tries = 0; tries < 300; tries++)); do
    kill -s 0 -1 2>/dev/null || return 0
    wait 2>/dev/null || true
    sleep 0.1
  done
  return 1
}

# Removes the root once nothing runs in it and nothing is mounted there:
# mounts of this run, and those an older script left in the machine's own
# table, which this namespace began with a copy of.
cleanup() {
  local target
  if ! stop_others; then
    say "error: processes of the check would not end; $root is left as it is" >&2
    return 1
  fi
  while IFS= read -r target; do
    [[ -n $target ]] || continue
    umount "$target" 2>/dev/null || umount -l "$target" 2>/dev/null || true
  done < <(mounts_under "$root")
  target=$(mounts_under "$root")
  if [[ -n $target ]]; then
    say "error: still mounted under $root, so it is left as it is:" "$target" >&2
    return 1
  fi
  if [[ -e $root ]]; then rm -rf --one-file-system "$root"; fi
}

finish() {
  local status=$?
  trap - EXIT TERM INT HUP
  cleanup || status=1
  exit "$status"
}
trap finish EXIT
for signal in TERM INT HUP; do
  # shellcheck disable=SC2064
  trap "say 'stopped by SIG$signal'; exit 143" "$signal"
done

# Runs a command in the background and waits for it, so that a signal is
# handled at once rather than when the command ends.
run() {
  "$@" &
  wait "$!"
}

bind() {
  mkdir -p "$2"
  mount --bind "$1" "$2"
}

cleanup
started=$SECONDS

say "making a minimal $release root"
run mmdebstrap --quiet --variant=minbase "${aptopts[@]}" "$release" "$root" "${sources[@]}"
say "root made in $((SECONDS - started)) s"

cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/proc" && mount -t proc proc "$root/proc"
bind /dev "$root/dev"
bind /dev/pts "$root/dev/pts"
bind /sys "$root/sys"
bind "$cache/archives" "$root/var/cache/apt/archives"

say "copying the checkout"
mkdir -p "$root/src/vexo"
tar -C "$checkout" --exclude=./build -cf - . | tar -C "$root/src/vexo" -xf -

inside() {
  run chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 TERM=dumb bash -c "cd /src/vexo && $1"
}

step_started=$SECONDS
say "inside: bash scripts/run.sh --version"
inside "bash scripts/run.sh --version"
say "run.sh --version took $((SECONDS - step_started)) s"

step_started=$SECONDS
say "inside: bash scripts/setup.sh, then scripts/check-tools.sh"
inside "bash scripts/setup.sh && bash scripts/check-tools.sh"
say "setup.sh (every group) took $((SECONDS - step_started)) s"

say "the install step works from nothing ($((SECONDS - started)) s in all)"
