#!/usr/bin/env bash
# Builds the static Windows libraries the cross build links against:
# yaml-cpp, c-ares, libcurl (Schannel) and GoogleTest, and stages the
# header-only JSON library (nlohmann-json) beside them.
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

deps_name=windows-deps
platform_options=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake")
source "$root/scripts/debian-deps.sh"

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

# nlohmann-json is headers only and the same for every target: Debian's
# package is copied with its CMake package files, so that the cross build
# finds it in the prefix without the host's /usr/include on its path.
json_headers=/usr/include/nlohmann
json_package=/usr/share/cmake/nlohmann_json
[[ -f $json_headers/json.hpp && -f $json_package/nlohmann_jsonConfig.cmake ]] ||
  fail "nlohmann-json3-dev is missing; run scripts/setup.sh"
json_version=$(dpkg-query -W -f='${Version}' nlohmann-json3-dev 2>/dev/null || echo unknown)
json_stamp="$stamp_dir/nlohmann-json-$json_version.stamp"
if [[ -f $json_stamp ]]; then
  step "nlohmann-json $json_version is already staged"
else
  rm -rf "$prefix/include/nlohmann" "$prefix/share/cmake/nlohmann_json"
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -a "$json_headers" "$prefix/include/nlohmann"
  cp -a "$json_package" "$prefix/share/cmake/nlohmann_json"
  rm -f "$stamp_dir"/nlohmann-json-*.stamp
  echo "nlohmann-json $json_version" >"$json_stamp"
  step "nlohmann-json $json_version staged"
fi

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
