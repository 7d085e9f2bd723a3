#!/usr/bin/env bash
# Runs one fuzz target for a bounded time from its committed seeds.
#
#   run.sh TARGET SECONDS SEEDS WORK [DICTIONARY] [libFuzzer flags...]
#
# New inputs go to WORK/corpus, never into the seeds; a finding is written
# to WORK/ and makes the run fail with the fuzzer's report.
set -euo pipefail
target=$1 seconds=$2 seeds=$3 work=$4 dictionary=${5:-}
shift $(($# < 5 ? $# : 5))

mkdir -p "$work/corpus"
flags=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
  -artifact_prefix="$work/")
if [[ -n $dictionary ]]; then flags+=(-dict="$dictionary"); fi

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
exec "$target" "${flags[@]}" "$@" "$work/corpus" "$seeds"
