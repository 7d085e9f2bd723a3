#!/usr/bin/env bash
# Checks that the programs and fonts the build and the tests use are on this
# machine, by asking for them directly rather than for the packages that
# should bring them, and names every one that is missing.
#
#   check-tools.sh
#
# scripts/test.sh runs it before the long build; CI runs it on a machine made
# from nothing, so a package list that stops bringing a tool is caught there.
set -uo pipefail

missing=()

need_command() {
  local what=$1
  shift
  local name
  for name in "$@"; do
    command -v "$name" >/dev/null 2>&1 && return
  done
  missing+=("$what ($*)")
}

need_command "C++ compiler" g++
need_command "CMake" cmake
need_command "Ninja" ninja
need_command "pkg-config" pkg-config
need_command "cross compiler" x86_64-w64-mingw32-g++-posix
need_command "Wine" wine64 wine
need_command "Wine server" wineserver /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver
need_command "Xvfb" Xvfb
need_command "openbox" openbox
need_command "xdotool" xdotool
need_command "ImageMagick" import
need_command "clang-format 14" clang-format-14
need_command "Python 3" python3
need_command "ip (iproute2)" ip
need_command "OpenSSL" openssl
need_command "fontconfig" fc-list
need_command "Clang 14" clang++-14

# The JSON library is headers only: asked for by its files. The schema
# tests need Python's validator.
[[ -f /usr/include/nlohmann/json.hpp && -f /usr/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake ]] ||
  missing+=("nlohmann-json headers (nlohmann/json.hpp)")
if command -v python3 >/dev/null 2>&1; then
  python3 -c 'import jsonschema' 2>/dev/null || missing+=("Python's jsonschema module")
fi
command -v ansible-playbook >/dev/null 2>&1 || missing+=("ansible-playbook (ansible-core)")

# The fuzz targets link libFuzzer's runtime, which comes apart from Clang.
if command -v clang++-14 >/dev/null 2>&1; then
  runtime=$(clang++-14 -print-file-name=libclang_rt.fuzzer-x86_64.a)
  if [[ ! -f $runtime ]]; then
    runtime=$(clang++-14 -print-resource-dir)/lib/linux/libclang_rt.fuzzer-x86_64.a
  fi
  [[ -f $runtime ]] || missing+=("libFuzzer's runtime (libclang_rt.fuzzer-x86_64.a)")
fi

# The font families the Wine test prefixes map the Windows fonts to.
if command -v fc-list >/dev/null 2>&1; then
  families=$(fc-list : family)
  for family in "DejaVu Sans" "DejaVu Sans Mono" "Noto Sans CJK TC" "Noto Sans CJK SC" \
    "Loma" "Padauk"; do
    grep -qE "(^|,)$family(,|$)" <<<"$families" || missing+=("font family \"$family\"")
  done
fi

if ((${#missing[@]})); then
  echo "check-tools: missing on this machine:" >&2
  printf '  %s\n' "${missing[@]}" >&2
  echo "check-tools: run 'bash scripts/setup.sh' (as root or with sudo) to install them" >&2
  exit 1
fi
echo "check-tools: every tool and font the tests use is here"
