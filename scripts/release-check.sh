#!/usr/bin/env bash
# Proves the Windows release: scripts/release.sh runs twice, in two folders
# of different names and lengths, with another umask, zone and locale around
# it, and the two must hold the same bytes (else the first file and offset
# that differ are named). Then the release's tools are tested, the version
# is read out of the zipped programs, and the release is checked as a user
# would check it under Wine (tests/release/user_check.sh). The first
# release is left in dist/, the picture of its window in
# build/release-artifacts/.
#
#   scripts/release-check.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
first=$work/first
second="$work/a second folder, ü/with a longer path"

started=$SECONDS
bash scripts/release.sh --work "$first/build" --dist "$first/dist"
(umask 077 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 LANG=de_DE.UTF-8 \
  bash scripts/release.sh --work "$second/build" --dist "$second/dist")
python3 scripts/release/release.py compare "$first/dist" "$second/dist"
echo "release-check: two releases in $((SECONDS - started)) s"

zip=$(find "$first/dist" -maxdepth 1 -name 'vexo-*-windows-x64.zip')
VEXO_RELEASE_ZIP=$zip python3 tests/release/release_tools_test.py
bash tests/release/user_check.sh "$first/dist" "$root/build/release-artifacts"

# The download is meant to stay under 2 MB; said here so that growth shows.
size=$(stat -c %s "$zip")
((size < 2000000)) || echo "release-check: warning: the zip has $size bytes, over 2 MB"

rm -rf "$root/dist"
cp -a "$first/dist" "$root/dist"
echo "release-check: $(basename "$zip"), $size bytes, in dist/; done in $((SECONDS - started)) s"
