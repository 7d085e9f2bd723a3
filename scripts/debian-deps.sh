# The steps that build libraries from Debian's own source packages, shared
# by build-windows-deps.sh and build-linux-deps.sh; sourced, not run. The
# caller sets:
#   deps_name         the name its messages start with
#   work              its folder under build/, with src, build and logs in it
#   prefix            where the libraries are installed
#   platform_options  CMake options every library gets (a toolchain file)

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
  echo "$deps_name: waiting for another run to finish"
  flock 9
fi

step() { echo "$deps_name: $*"; }

fail() {
  echo "$deps_name: error: $*" >&2
  exit 1
}

# Runs a command with its output in a log file, and shows the end of the log
# if it fails, so the progress output stays readable.
run_logged() {
  local log=$1
  shift
  if ! "$@" >>"$log" 2>&1; then
    echo "$deps_name: command failed: $*" >&2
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
    "${platform_options[@]}"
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
