#!/usr/bin/env bash
# Builds the native program and runs it; without arguments it prints this
# machine's report in text mode (--cli). Arguments are passed on.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh >/dev/null
cmake --preset linux >/dev/null
cmake --build --preset linux --target vexo >/dev/null
if (($# == 0)); then set -- --cli; fi
exec build/linux/vexo "$@"
