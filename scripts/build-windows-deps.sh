#!/usr/bin/env bash
# Builds the static Windows libraries the cross build links against:
# yaml-cpp, c-ares, libcurl (Schannel) and GoogleTest.
#
#   scripts/build-windows-deps.sh [prefix]
#
# The sources are Debian's own source packages with Debian's patches, so the
# Windows build uses the same library versions as the native one. Everything
# lands in build/windows-deps/; the libraries are installed into its prefix
# directory unless another prefix is given. A library whose stamp file is
# there is not built again; delete the stamp (or the prefix) to rebuild it.
#
# Afterwards configure the project with
#   -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_PREFIX_PATH=<prefix>
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work="$root/build/windows-deps"
prefix=${1:-$work/prefix}
mkdir -p "$work" "$prefix"
prefix=$(cd "$prefix" && pwd)

toolchain="$root/cmake/mingw-w64.cmake"
src_dir="$work/src"
build_root="$work/build"
log_dir="$work/logs"
stamp_dir="$prefix/.stamps"
mkdir -p "$src_dir" "$build_root" "$log_dir" "$stamp_dir"

if command -v ninja >/dev/null 2>&1; then
  generator=Ninja
else
  generator="Unix Makefiles"
fi

# Two builds at once would write into the same prefix.
exec 9>"$work/.lock"
if ! flock -n 9; then
  echo "windows-deps: waiting for another run to finish"
  flock 9
fi

step() { echo "windows-deps: $*"; }

fail() {
  echo "windows-deps: error: $*" >&2
  exit 1
}

# Runs a command with its output in a log file, and shows the end of the log
# if it fails, so the progress output stays readable.
run_logged() {
  local log=$1
  shift
  if ! "$@" >>"$log" 2>&1; then
    echo "windows-deps: command failed: $*" >&2
    tail -n 40 "$log" >&2
    fail "full log: $log"
  fi
}

# Fetches and unpacks a Debian source package once. dpkg-source applies the
# Debian patches while unpacking. The upstream version must match, because the
# build options below are written for that version.
fetch_source() {
  local pkg=$1 version=$2
  local dir="$src_dir/$pkg-$version"
  if [[ -f $dir/.vexo-unpacked ]]; then
    echo "$dir"
    return
  fi
  command -v dpkg-source >/dev/null 2>&1 ||
    fail "dpkg-source is missing; run scripts/setup.sh"
  local tmp="$src_dir/.fetch-$pkg"
  rm -rf "$tmp" "$dir"
  mkdir -p "$tmp"
  local log="$log_dir/$pkg-source.log"
  : >"$log"
  step "downloading and unpacking the Debian source of $pkg" >&2
  if ! (cd "$tmp" && apt-get source "$pkg") >>"$log" 2>&1; then
    tail -n 20 "$log" >&2
    fail "apt-get source $pkg failed; deb-src entries come from scripts/setup.sh"
  fi
  # Debian may add a suffix such as +dfsg to the upstream version.
  local unpacked
  for unpacked in "$tmp/$pkg-$version" "$tmp/$pkg-$version"+*; do
    [[ -d $unpacked ]] && break
  done
  [[ -d $unpacked ]] ||
    fail "apt-get source $pkg did not give version $version: $(cd "$tmp" && echo *)"
  mv "$unpacked" "$dir"
  rm -rf "$tmp"
  touch "$dir/.vexo-unpacked"
  echo "$dir"
}

# Configures, builds and installs one CMake project into the prefix. The stamp
# holds the version and the options, so a change to either rebuilds it.
build_library() {
  local name=$1 version=$2 source=$3
  shift 3
  local options=(
    -G "$generator"
    -DCMAKE_TOOLCHAIN_FILE="$toolchain"
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$prefix"
    -DCMAKE_PREFIX_PATH="$prefix"
    "$@"
  )
  local stamp="$stamp_dir/$name-$version.stamp"
  local wanted
  wanted=$(printf '%s\n' "$name $version" "${options[@]}")
  if [[ -f $stamp && $(<"$stamp") == "$wanted" ]]; then
    step "$name $version is already built"
    return
  fi

  local build="$build_root/$name"
  local log="$log_dir/$name.log"
  local started=$SECONDS
  rm -rf "$build" "$stamp"
  : >"$log"
  step "configuring $name $version"
  run_logged "$log" cmake -S "$source" -B "$build" "${options[@]}"
  step "building $name $version"
  run_logged "$log" cmake --build "$build" --parallel 2
  step "installing $name $version"
  run_logged "$log" cmake --install "$build"
  printf '%s\n' "$wanted" >"$stamp"
  step "$name $version done in $((SECONDS - started)) s"
}

step "prefix is $prefix"

yaml_cpp_version=0.7.0
source=$(fetch_source yaml-cpp "$yaml_cpp_version")
build_library yaml-cpp "$yaml_cpp_version" "$source" \
  -DYAML_CPP_BUILD_TESTS=OFF \
  -DYAML_CPP_BUILD_TOOLS=OFF \
  -DYAML_BUILD_SHARED_LIBS=OFF

# c-ares 1.18.1 needs INADDRSZ, which the mingw headers do not define.
c_ares_version=1.18.1
source=$(fetch_source c-ares "$c_ares_version")
build_library c-ares "$c_ares_version" "$source" \
  -DCARES_STATIC=ON \
  -DCARES_SHARED=OFF \
  -DCARES_BUILD_TOOLS=OFF \
  -DCARES_BUILD_TESTS=OFF \
  -DCMAKE_C_FLAGS=-DINADDRSZ=4

# Only HTTP and HTTPS, with TLS from Windows itself, so no other library has
# to be cross-built and the system certificate store is used.
curl_version=7.88.1
source=$(fetch_source curl "$curl_version")
build_library curl "$curl_version" "$source" \
  -DBUILD_SHARED_LIBS=OFF \
  -DBUILD_CURL_EXE=OFF \
  -DBUILD_TESTING=OFF \
  -DCURL_USE_SCHANNEL=ON \
  -DCURL_USE_OPENSSL=OFF \
  -DHTTP_ONLY=ON \
  -DCURL_DISABLE_LDAP=ON \
  -DCURL_USE_LIBSSH2=OFF \
  -DCURL_USE_LIBPSL=OFF \
  -DUSE_LIBIDN2=OFF \
  -DUSE_NGHTTP2=OFF \
  -DCURL_ZLIB=OFF \
  -DCURL_BROTLI=OFF \
  -DCURL_ZSTD=OFF

# GoogleTest comes from the googletest package, which ships only sources.
gtest_source=/usr/src/googletest
[[ -f $gtest_source/CMakeLists.txt ]] ||
  fail "$gtest_source is missing; run scripts/setup.sh"
gtest_version=$(sed -n 's/^set(GOOGLETEST_VERSION \([0-9.]*\))/\1/p' \
  "$gtest_source/CMakeLists.txt")
build_library googletest "${gtest_version:-unknown}" "$gtest_source" \
  -DBUILD_GMOCK=ON \
  -DINSTALL_GTEST=ON \
  -DBUILD_SHARED_LIBS=OFF \
  -Dgtest_disable_pthreads=OFF \
  -DCMAKE_CXX_STANDARD=20

step "all libraries are in $prefix"
