#!/usr/bin/env bash
# Runs a suite of in-process window tests under Wine's display-less driver,
# once at 96 DPI and once at 144 DPI, in the prefix of the window's tests:
#
#   run_in_prefix.sh vexo_tests_<suite>.exe PREFIX [gtest arguments...]
set -euo pipefail

tests=$1
prefix=$2
shift 2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)

# The prefix and its server belong to this test alone; ctest may run others
# beside it.
exec 8>"$prefix.lock"
flock 8

status=0
for dpi in 96 144; do
  bash "$here/prepare_prefix.sh" "$prefix" null "$dpi"
  echo "== at $dpi DPI"
  VEXO_EXPECT_DPI=$dpi WINEPREFIX=$prefix "$root/scripts/wine-run.sh" "$tests" --gtest_brief=1 "$@" ||
    status=1
done
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true
exit "$status"
