#!/usr/bin/env bash
# Makes the Windows release from this checkout:
#
#   scripts/release.sh [--work DIR] [--dist DIR]
#
# writes into dist/ (or --dist DIR)
#   vexo-<version>-windows-x64.zip   vexo.exe, vexo.com, README.txt, LICENSE
#                                    and THIRD-PARTY-NOTICES.txt
#   vexo-<version>-windows-x64.cdx.json
#                                    the SBOM (CycloneDX) of what is linked or
#                                    compiled in
#   SHA256SUMS                       for `sha256sum -c SHA256SUMS`
#
# The build runs in a clean folder, build/release (or --work DIR): a copy of
# the files git tracks, as they are in the working tree, a copy of the Windows
# dependency prefix, and a build of vexo.exe and vexo.com alone. The same
# commit gives the same bytes in any folder, at any time: build paths are
# mapped away, and every time stamp is the commit's (SOURCE_DATE_EPOCH).
#
# The dependencies come from scripts/build-windows-deps.sh, in
# build/windows-deps or the folder named by VEXO_WINDOWS_DEPS.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$root/build/release
dist=$root/dist
while (($#)); do
  case $1 in
    --work) work=$2; shift 2 ;;
    --dist) dist=$2; shift 2 ;;
    *) echo "usage: $0 [--work DIR] [--dist DIR]" >&2; exit 2 ;;
  esac
done
deps=${VEXO_WINDOWS_DEPS:-$root/build/windows-deps}

step() { echo "release: $*"; }
fail() {
  echo "release: error: $*" >&2
  exit 1
}

compgen -G "$deps/prefix/.stamps/curl-*.stamp" >/dev/null ||
  fail "no Windows dependencies in $deps; run scripts/build-windows-deps.sh"
git -C "$root" rev-parse --git-dir >/dev/null 2>&1 || fail "$root is not a git checkout"

# Every time stamp in the release is the commit's.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}
if [[ -n $(git -C "$root" status --porcelain --untracked-files=no) ]]; then
  step "warning: the working tree has changes; this release is not of commit $(git -C "$root" rev-parse --short HEAD) alone"
fi

# The same bytes whatever the shell around: locale, zone and permissions.
export LC_ALL=C TZ=UTC
umask 022

started=$SECONDS
step "building in $work"
rm -rf "$work"
mkdir -p "$work/source" "$work/deps"
(cd "$root" && git ls-files -z --cached) |
  (cd "$root" && xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) |
  tar -C "$root" --null -T - -cf - | tar -C "$work/source" -xf -
cp -a "$deps/prefix" "$work/deps/prefix"

log=$work/build.log
if ! cmake -S "$work/source" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$work/source/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$work/deps/prefix" \
  -DCMAKE_CROSSCOMPILING_EMULATOR= \
  -DVEXO_BUILD_TESTS=OFF \
  -DVEXO_RELEASE=ON >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  fail "configuring failed; full log: $log"
fi
if ! cmake --build "$work/build" --parallel 2 --target vexo vexo_companion >>"$log" 2>&1; then
  tail -n 40 "$log" >&2
  fail "building failed; full log: $log"
fi

version=$(<"$work/build/release-version.txt")
name=vexo-$version-windows-x64
step "version $version"

package=$work/package
mkdir -p "$package"
cp "$work/build/vexo.exe" "$work/build/vexo.com" "$package/"
cp "$work/source/resources/release/README.txt" "$package/README.txt"
entries=(vexo.exe vexo.com README.txt)
if [[ -f $work/source/LICENSE ]]; then
  cp "$work/source/LICENSE" "$package/LICENSE"
  entries+=(LICENSE)
else
  step "warning: the project has no LICENSE file; the zip goes without one"
fi

# What each object was compiled from: header-only libraries show only here,
# never in the linker maps.
if ! ninja -C "$work/build" -t deps >"$work/compiled-deps.txt" 2>>"$log"; then
  fail "cannot read the build's dependency information; full log: $log"
fi
python3 "$work/source/scripts/release/release.py" components \
  --map "$work/build/vexo.exe.map" --map "$work/build/vexo.com.map" \
  --compiled-deps "$work/compiled-deps.txt" \
  --build-dir "$work/build" --source-dir "$work/source" \
  --deps-prefix "$work/deps/prefix" --deps-source "$deps/src" \
  --version "$version" --epoch "$SOURCE_DATE_EPOCH" \
  --executable "$package/vexo.exe" --executable "$package/vexo.com" \
  --notices "$package/THIRD-PARTY-NOTICES.txt" --sbom "$package/$name.cdx.json"
entries+=(THIRD-PARTY-NOTICES.txt)

mkdir -p "$dist"
rm -f "$dist"/vexo-*-windows-x64.zip "$dist"/vexo-*-windows-x64.cdx.json "$dist/SHA256SUMS"
zip_entries=()
for entry in "${entries[@]}"; do zip_entries+=("$entry=$package/$entry"); done
python3 "$work/source/scripts/release/release.py" zip --out "$dist/$name.zip" \
  --epoch "$SOURCE_DATE_EPOCH" "${zip_entries[@]}"
cp "$package/$name.cdx.json" "$dist/"
(cd "$dist" && sha256sum "$name.zip" "$name.cdx.json" >SHA256SUMS)

python3 "$work/source/scripts/release/release.py" version \
  --cmakelists "$work/source/CMakeLists.txt" "$dist/$name.zip"
step "$dist/$name.zip: $(stat -c %s "$dist/$name.zip") bytes, made in $((SECONDS - started)) s"
