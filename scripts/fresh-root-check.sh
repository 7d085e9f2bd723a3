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
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
checkout=$(pwd)

say() { printf 'fresh-root: %s\n' "$*"; }

if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1; then exec sudo bash "$0" "$@"; fi
  say "error: needs root (it builds a root file system and chroots into it)" >&2
  exit 1
fi

if ! command -v mmdebstrap >/dev/null 2>&1; then
  say "installing mmdebstrap"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends mmdebstrap >/dev/null
fi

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

root=$checkout/build/fresh-root
cache=${VEXO_FRESH_ROOT_CACHE:-/var/cache/vexo-fresh-root}
mounts=()

cleanup() {
  local i target
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount -l "${mounts[$i]}" 2>/dev/null || true
  done
  # Mounts an earlier run left behind when it was killed.
  while read -r target; do
    umount -l "$target" 2>/dev/null || true
  done < <(findmnt -rn -o TARGET | grep "^$root/" | sort -r)
  if [[ -d $root ]] && ! findmnt -rn -o TARGET | grep -q "^$root"; then
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT

bind() {
  mkdir -p "$2"
  mount --bind "$1" "$2"
  mounts+=("$2")
}

cleanup
mkdir -p "$(dirname "$root")" "$cache/archives/partial"
started=$SECONDS

say "making a minimal $release root"
mmdebstrap --quiet --variant=minbase "${aptopts[@]}" "$release" "$root" "${sources[@]}"
say "root made in $((SECONDS - started)) s"

cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/proc" && mount -t proc proc "$root/proc" && mounts+=("$root/proc")
bind /dev "$root/dev"
bind /dev/pts "$root/dev/pts"
bind /sys "$root/sys"
bind "$cache/archives" "$root/var/cache/apt/archives"

say "copying the checkout"
mkdir -p "$root/src/vexo"
tar -C "$checkout" --exclude=./build -cf - . | tar -C "$root/src/vexo" -xf -

inside() {
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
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
