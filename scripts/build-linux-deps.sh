#!/usr/bin/env bash
# Builds the libcurl that the native program loads for its public address
# lookup: HTTP and HTTPS alone, with OpenSSL, as a shared library.
#
#   scripts/build-linux-deps.sh [prefix]
#
# Debian's libcurl brings some thirty libraries (GnuTLS, Kerberos, LDAP,
# SASL, RTMP, SSH2, HTTP/2, IDN, compression) that the program never uses
# and that take most of the text mode's time to load; this one needs
# OpenSSL and the C library only. It is built from Debian's source package,
# with Debian's patches, the same version as the system's libcurl and the
# Windows build's, and it reads the system's certificates where Debian's
# does. Everything lands in build/linux-deps/; the library is installed into
# its prefix directory unless another prefix is given, and is not built
# again while its stamp there matches. The native build copies it beside
# the program (CMake variable VEXO_LINUX_DEPS).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work="$root/build/linux-deps"
prefix=${1:-$work/prefix}
mkdir -p "$work" "$prefix"
prefix=$(cd "$prefix" && pwd)

deps_name=linux-deps
platform_options=()
source "$root/scripts/debian-deps.sh"

step "prefix is $prefix"

# The protocols, proxies and time limits the lookup uses, and nothing else;
# the same choices as the Windows build's, with OpenSSL for TLS. The
# certificate bundle and folder are Debian's, named outright so that the
# build does not depend on whether ca-certificates is installed yet.
curl_version=7.88.1
source=$(fetch_source curl "$curl_version")
build_library curl "$curl_version" "$source" \
  -DBUILD_SHARED_LIBS=ON \
  -DBUILD_CURL_EXE=OFF \
  -DBUILD_TESTING=OFF \
  -DCURL_USE_OPENSSL=ON \
  -DCURL_CA_BUNDLE=/etc/ssl/certs/ca-certificates.crt \
  -DCURL_CA_PATH=/etc/ssl/certs \
  -DHTTP_ONLY=ON \
  -DCURL_DISABLE_LDAP=ON \
  -DCURL_USE_LIBSSH2=OFF \
  -DCURL_USE_LIBPSL=OFF \
  -DCURL_USE_GSSAPI=OFF \
  -DUSE_LIBIDN2=OFF \
  -DUSE_NGHTTP2=OFF \
  -DCURL_ZLIB=OFF \
  -DCURL_BROTLI=OFF \
  -DCURL_ZSTD=OFF \
  -DENABLE_THREADED_RESOLVER=ON

step "libcurl is in $prefix/lib"
