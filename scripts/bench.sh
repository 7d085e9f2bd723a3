#!/usr/bin/env bash
# Builds the benchmarks and runs them natively and, when the Windows build
# is configured, as the Windows build under Wine.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

cmake --preset linux >/dev/null
cmake --build --preset linux --target vexo_collect_bench vexo_ping_bench >/dev/null
echo "Linux:"
build/linux/vexo_collect_bench "${1:-20}"
build/linux/vexo_ping_bench

if [[ -d build/windows-deps/prefix ]]; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target vexo_collect_bench vexo_ping_bench >/dev/null
  echo "Windows build under Wine:"
  scripts/wine-run.sh build/windows/vexo_collect_bench.exe "${1:-20}"
  scripts/wine-run.sh build/windows/vexo_ping_bench.exe
fi
