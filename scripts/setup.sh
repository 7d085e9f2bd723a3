#!/usr/bin/env bash
# Installs everything the native build, the Windows cross build and all tests
# need on a fresh Debian machine. Safe to run again: it skips what is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libyaml-cpp-dev libcurl4-openssl-dev libc-ares-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-format
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  wine wine64
  xvfb xauth xdotool xclip imagemagick openbox
  fonts-noto-cjk fonts-thai-tlwg fonts-noto-core fonts-dejavu-core fonts-sil-padauk
  dpkg-dev
  iproute2 iputils-ping procps python3 time openssl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Source packages for the Windows dependencies need a deb-src entry. Make one
# from the machine's own apt sources, so no host name is written here.
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && \
   ! grep -qs '^deb-src' /etc/apt/sources.list; then
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -e $f ]] || continue
    out="/etc/apt/sources.list.d/vexo-src-$(basename "$f")"
    sed 's/^Types:.*/Types: deb-src/' "$f" > "$out"
  done
  if [[ -s /etc/apt/sources.list ]]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > /etc/apt/sources.list.d/vexo-src.list
  fi
  apt-get update -qq
fi
echo "setup: packages ready"
