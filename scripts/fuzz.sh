#!/usr/bin/env bash
# Explores one fuzz target for longer than the test run does, from a fresh
# random seed, its seeds and what earlier explorations found
# (build/fuzz/fuzz-work/NAME/corpus). A finding is mended and goes into the
# seeds (tests/fuzz/corpus/NAME), where every test run replays it.
#
#   fuzz.sh NAME [SECONDS] [libFuzzer flags...]    e.g. fuzz.sh icmp 1800
#
# NAME is one of tests/fuzz/corpus/*; SECONDS defaults to 600.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
name=${1:?usage: fuzz.sh NAME [SECONDS] [libFuzzer flags...]}
seconds=${2:-600}
shift $(($# < 2 ? $# : 2))
if [[ ! -d tests/fuzz/corpus/$name ]]; then
  echo "fuzz: no target '$name' (known: $(ls tests/fuzz/corpus | tr '\n' ' '))" >&2
  exit 2
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "vexo_fuzz_$name"
# The target's dictionary, as its line in the CMake file (or the next) names it.
dictionary=$(grep -A1 "^vexo_fuzz_target($name " tests/fuzz/CMakeLists.txt |
  sed -n 's/.*DICTIONARY \([^ )]*\).*/\1/p' | head -1)
exec bash tests/fuzz/run.sh explore "build/fuzz/tests/fuzz/vexo_fuzz_$name" \
  "tests/fuzz/corpus/$name" "build/fuzz/fuzz-work/$name" "${dictionary:+tests/fuzz/$dictionary}" \
  "$seconds" "$@"
