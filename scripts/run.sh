#!/usr/bin/env bash
# Builds the native program and runs it; without arguments it prints this
# machine's report in text mode (--cli). Arguments are passed on.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Only the packages of the native build: no cross compiler, Wine or formatter.
bash scripts/setup.sh native >/dev/null
# The libcurl for HTTP and HTTPS alone that the program loads: built once
# (a couple of minutes on the first run), then kept.
bash scripts/build-linux-deps.sh >/dev/null
cmake --preset linux >/dev/null
cmake --build --preset linux --target vexo >/dev/null
if (($# == 0)); then set -- --cli; fi
exec build/linux/vexo "$@"
