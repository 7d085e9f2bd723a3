#!/usr/bin/env bash
# Runs one fuzz target from its committed seeds, in one of two ways:
#
#   run.sh check TARGET SEEDS WORK DICTIONARY SEED RUNS
#       The test run's: replays every seed, then fuzzes from the fixed SEED
#       for RUNS inputs in all, from an empty WORK/corpus, so that one tree
#       gives the same inputs, and so one verdict, on every machine.
#       Comparisons' operands are not used to make inputs (-use_cmp=0):
#       they hold addresses, which differ between machines and runs.
#   run.sh explore TARGET SEEDS WORK DICTIONARY SECONDS [libFuzzer flags...]
#       scripts/fuzz.sh's: fuzzes for SECONDS from a fresh random seed, with
#       every guide libFuzzer has, keeping what it finds in WORK/corpus for
#       the next time.
#
# New inputs go to WORK/corpus, never into the seeds; a finding is written
# to WORK/ and makes the run fail with the fuzzer's report.
set -euo pipefail
mode=$1 target=$2 seeds=$3 work=$4 dictionary=$5
shift 5

flags=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/")
if [[ -n $dictionary ]]; then flags+=(-dict="$dictionary"); fi
case $mode in
  check)
    seed=$1 runs=$2
    shift 2
    rm -rf "$work/corpus"
    flags+=(-seed="$seed" -runs="$runs" -use_cmp=0)
    ;;
  explore)
    seconds=$1
    shift
    flags+=(-max_total_time="$seconds")
    ;;
  *)
    echo "run.sh: unknown mode '$mode' (check or explore)" >&2
    exit 2
    ;;
esac
mkdir -p "$work/corpus"

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
exec "$target" "${flags[@]}" "$@" "$work/corpus" "$seeds"
