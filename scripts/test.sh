#!/usr/bin/env bash
# Builds everything and runs every test: the native suite, the same suite
# under AddressSanitizer/UndefinedBehaviorSanitizer and ThreadSanitizer, the
# fuzz targets for a fixed number of inputs each, and the Windows build of the
# suite under Wine.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh
# Tells which tool or font is missing before the long build, not after it.
bash scripts/check-tools.sh

step() { printf '\n== %s\n' "$*"; }

step "Format"
mapfile -t sources < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h')
clang-format-14 --dry-run -Werror "${sources[@]}"

step "Linux dependencies (built once, then cached)"
bash scripts/build-linux-deps.sh

step "Linux build and tests"
cmake --preset linux >/dev/null
cmake --build --preset linux
ctest --preset linux

step "Linux tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset linux-sanitize >/dev/null
cmake --build --preset linux-sanitize
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset linux-sanitize

step "Linux tests under ThreadSanitizer"
cmake --preset linux-tsan >/dev/null
cmake --build --preset linux-tsan --target vexo_all_tests
# Tests that fork children which start threads of their own are left out:
# ThreadSanitizer cannot follow a fork from a threaded process.
TSAN_OPTIONS=halt_on_error=1 ctest --preset linux-tsan -L unit -LE fork_threads

step "Fuzz targets (Clang, libFuzzer, AddressSanitizer and UBSan): the seeds, then fixed runs"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
ctest --preset fuzz

step "Windows dependencies (built once, then cached)"
bash scripts/build-windows-deps.sh

step "Windows build and tests under Wine"
cmake --preset windows >/dev/null
cmake --build --preset windows
ctest --preset windows

# --- Windows release (scripts/release-check.sh) ---------------------------
step "Windows release: built twice with the same bytes, checked as a user would"
bash scripts/release-check.sh
# --- end of the Windows release step --------------------------------------
