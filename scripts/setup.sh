#!/usr/bin/env bash
# Installs the Debian packages a job needs on a fresh machine. Safe to run
# again: it skips what is there.
#
#   setup.sh [group...]     without a group: all of them
#
# Groups:
#   native   the native build: compiler, CMake, the libraries, GoogleTest
#   tests    running the tests: end-to-end server, network namespaces
#   windows  the Windows cross build and running it under Wine, the window's
#            tests on a virtual display and the fonts for every language
#   format   the formatter the format check expects
#   bench    the measurement scripts
#   fuzz     the fuzz targets: Clang with libFuzzer and the sanitizers' runtimes
set -euo pipefail

# One bash array per group, one element per package: nothing here depends
# on how the lines are broken.
# dpkg-dev unpacks the source of the libcurl that the native program loads
# (scripts/build-linux-deps.sh); libssl-dev is its TLS.
native=(build-essential cmake ninja-build pkg-config python3
  libyaml-cpp-dev libcurl4-openssl-dev libc-ares-dev libgtest-dev nlohmann-json3-dev
  dpkg-dev libssl-dev)
# python3-jsonschema validates the JSON reports against docs/report.schema.json.
# ansible-core runs README's fleet playbook on the local connection.
tests=(python3 iproute2 openssl python3-jsonschema ansible-core)
windows=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64
  googletest dpkg-dev nlohmann-json3-dev
  xvfb openbox xdotool imagemagick
  fonts-dejavu-core fonts-noto-core fonts-noto-cjk fonts-thai-tlwg
  fonts-sil-padauk)
# The format check runs clang-format-14 by name: another version formats
# some constructs differently.
format=(clang-format-14 git)
bench=(python3 time)
# The fuzz preset names clang-14; the fuzzer and sanitizer runtimes come with
# libclang-rt-14-dev. The libraries are those of the native build.
fuzz=(clang-14 libclang-rt-14-dev "${native[@]}")
all=(native tests windows format bench fuzz)

wanted=("$@")
if ((${#wanted[@]} == 0)) || [[ " ${wanted[*]} " == *" all "* ]]; then wanted=("${all[@]}"); fi

packages=()
for group in "${wanted[@]}"; do
  if [[ " ${all[*]} " != *" $group "* ]]; then
    echo "setup: unknown group '$group' (known: ${all[*]} all)" >&2
    exit 2
  fi
  declare -n list=$group
  packages+=("${list[@]}")
  unset -n list
done

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || [[ " ${missing[*]} " == *" $p "* ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Source packages for the Windows dependencies and the native libcurl need a
# deb-src entry. Make one from the machine's own apt sources, so no host name
# is written here.
if [[ " ${wanted[*]} " == *" windows "* || " ${wanted[*]} " == *" native "* ]] &&
  ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ &&
  ! grep -qs '^deb-src' /etc/apt/sources.list; then
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -e $f ]] || continue
    sed 's/^Types:.*/Types: deb-src/' "$f" |
      "${sudo_cmd[@]}" tee "/etc/apt/sources.list.d/vexo-src-$(basename "$f")" >/dev/null
  done
  if [[ -s /etc/apt/sources.list ]]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/vexo-src.list >/dev/null
  fi
  "${sudo_cmd[@]}" apt-get update -qq
fi

# Check what is there rather than trusting apt's exit status: a package that
# did not install must stop the job here, not at a confusing build error.
not_installed=()
for p in "${packages[@]}"; do
  installed "$p" || [[ " ${not_installed[*]} " == *" $p "* ]] || not_installed+=("$p")
done
if ((${#not_installed[@]})); then
  echo "setup: error: not installed: ${not_installed[*]}" >&2
  exit 1
fi
echo "setup: packages ready (${wanted[*]})"
