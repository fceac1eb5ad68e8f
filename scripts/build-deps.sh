#!/bin/bash
# Cross-builds the third-party libraries of the Windows configurations from
# Debian's source packages and keeps them in a cache outside the work tree:
#
#   $KESTREL_DEPS_CACHE (default ~/.cache/kestrel-deps)/
#     src/                              unpacked source packages (shared by both archs)
#     ffmpeg-<version>-<arch>/          avcodec, avutil, swscale: include/, lib/ (import libs), bin/ (DLLs)
#     tinyxml2-<version>-<arch>/        static tinyxml2: include/, lib/
#     mingw-idl-<version>/include/      the mingw-w64 IDL files and stdole2.tlb for widl
#     deps-<arch>.cmake                 the prefixes above, read by cmake/WindowsDeps.cmake
#
# Each prefix is complete once its .kestrel-stamp exists (written last); the
# stamp records how it was built, so a changed recipe rebuilds it.
#
# Usage: scripts/build-deps.sh [--arch x86_64|i686|all] [--jobs N]

set -euo pipefail

ARCHES=all
JOBS=$("$(dirname "$0")/jobs.sh")
while [ $# -gt 0 ]; do
  case "$1" in
    --arch) ARCHES=$2; shift 2 ;;
    --arch=*) ARCHES=${1#*=}; shift ;;
    --jobs|-j) JOBS=$2; shift 2 ;;
    --jobs=*) JOBS=${1#*=}; shift ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "build-deps.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
case "$ARCHES" in
  all) ARCHES="x86_64 i686" ;;
  x86_64|i686) ;;
  *) echo "build-deps.sh: --arch must be x86_64, i686 or all" >&2; exit 2 ;;
esac

REPO=$(cd "$(dirname "$0")/.." && pwd)
CACHE=${KESTREL_DEPS_CACHE:-$HOME/.cache/kestrel-deps}
SRC=$CACHE/src
STDOLE2=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/stdole2.tlb
mkdir -p "$SRC"

log() { printf '[build-deps] %s\n' "$*" >&2; }
die() { printf '[build-deps] error: %s\n' "$*" >&2; exit 1; }

# --- source packages --------------------------------------------------------

# apt-get source needs the deb-src entries that scripts/install-packages.sh
# adds (in the foreground: it may have to ask for a password).
has_source() {
  local out
  out=$(apt-cache showsrc "$1" 2>/dev/null) || true
  case "$out" in *"Package: $1"*) return 0 ;; esac
  return 1
}

# Prints the version (without epoch) that apt-get source picks for a package.
source_version() {
  local uris dsc
  uris=$(apt-get source --print-uris -qq "$1" 2>/dev/null) || true
  dsc=$(awk -v p="$1_" 'index($2, p) == 1 && $2 ~ /\.dsc$/ { print $2; exit }' <<<"$uris")
  [ -n "$dsc" ] || die "no source package '$1'"
  dsc=${dsc#"$1"_}
  echo "${dsc%.dsc}"
}

# Unpacks a source package (with Debian's patches applied) into $SRC once and
# prints the directory.
fetch_source() {
  local pkg=$1 ver=$2 dir upstream
  upstream=${ver%-*}
  dir=$SRC/$pkg-$upstream
  if [ ! -f "$dir/.kestrel-unpacked-$ver" ]; then
    log "fetching source package $pkg $ver"
    rm -rf "$dir"
    (cd "$SRC" && apt-get source -q "$pkg" >&2)
    [ -d "$dir" ] || die "apt-get source $pkg did not produce $dir"
    touch "$dir/.kestrel-unpacked-$ver"
  fi
  echo "$dir"
}

# stamp_ok PREFIX RECIPE: true when PREFIX was completed with the same recipe.
stamp_ok() {
  [ -f "$1/.kestrel-stamp" ] && [ "$(cat "$1/.kestrel-stamp")" = "$2" ]
}

# --- builds -----------------------------------------------------------------

FFMPEG_OPTIONS="--disable-everything --disable-autodetect --disable-programs --disable-doc
  --disable-avformat --disable-avdevice --disable-avfilter --disable-swresample --disable-postproc
  --disable-network --disable-debug --enable-shared --disable-static --enable-w32threads
  --enable-avcodec --enable-avutil --enable-swscale
  --enable-decoder=h264,mjpeg,mpeg4
  --x86asmexe=nasm --extra-ldflags=-static-libgcc"
# FFmpeg has its own Windows threads; the win32-thread compiler keeps the DLLs
# free of libwinpthread-1.dll (the posix one would pull it in for clock_gettime).
FFMPEG_CC_SUFFIX=-win32

build_ffmpeg() {
  local arch=$1 triple=$2 src=$3 prefix=$4 recipe=$5 bld
  bld=$CACHE/build/ffmpeg-$arch
  rm -rf "$bld" "$prefix"
  mkdir -p "$bld"
  log "configuring FFmpeg for $arch"
  # shellcheck disable=SC2086
  (cd "$bld" && "$src/configure" --prefix="$prefix" --target-os=mingw32 --arch="$arch" \
     --cross-prefix="$triple-" --cc="$triple-gcc$FFMPEG_CC_SUFFIX" --enable-cross-compile \
     --pkg-config=false $FFMPEG_OPTIONS >configure.log 2>&1) ||
    { tail -n 30 "$bld/ffbuild/config.log" >&2 || true; die "FFmpeg configure failed for $arch (see $bld)"; }
  log "building FFmpeg for $arch (make -j$JOBS)"
  make -C "$bld" -j"$JOBS" >"$bld/make.log" 2>&1 || { tail -n 40 "$bld/make.log" >&2; die "FFmpeg build failed for $arch"; }
  make -C "$bld" install >>"$bld/make.log" 2>&1 || { tail -n 40 "$bld/make.log" >&2; die "FFmpeg install failed for $arch"; }
  local lib
  for lib in avcodec avutil swscale; do
    [ -f "$prefix/lib/lib$lib.dll.a" ] || die "FFmpeg for $arch installed no import library for $lib"
    ls "$prefix/bin/$lib"-*.dll >/dev/null 2>&1 || die "FFmpeg for $arch installed no $lib DLL"
  done
  rm -rf "$bld"
  echo "$recipe" >"$prefix/.kestrel-stamp"
}

build_tinyxml2() {
  local arch=$1 src=$2 prefix=$3 recipe=$4 bld
  bld=$CACHE/build/tinyxml2-$arch
  rm -rf "$bld" "$prefix"
  log "building tinyxml2 for $arch"
  {
    cmake -S "$src" -B "$bld" -G "Unix Makefiles" \
      -DCMAKE_TOOLCHAIN_FILE="$REPO/cmake/toolchain-mingw-$arch.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DBUILD_SHARED_LIBS=OFF -Dtinyxml2_BUILD_TESTING=OFF -DBUILD_TESTING=OFF &&
    make -C "$bld" -j"$JOBS" && make -C "$bld" install
  } >"$CACHE/build/tinyxml2-$arch.log" 2>&1 ||
    { tail -n 40 "$CACHE/build/tinyxml2-$arch.log" >&2; die "tinyxml2 build failed for $arch"; }
  if [ ! -f "$prefix/lib/libtinyxml2.a" ] || [ ! -f "$prefix/include/tinyxml2.h" ]; then
    die "tinyxml2 for $arch installed no library or header"
  fi
  rm -rf "$bld" "$CACHE/build/tinyxml2-$arch.log"
  echo "$recipe" >"$prefix/.kestrel-stamp"
}

# The IDL files widl needs to compile a type library (oaidl.idl, ocidl.idl and
# everything they import) and Wine's stdole2.tlb for importlib("stdole2.tlb").
extract_idl() {
  local src=$1 prefix=$2 recipe=$3
  rm -rf "$prefix"
  mkdir -p "$prefix/include"
  log "extracting the mingw-w64 IDL files"
  find "$src/mingw-w64-headers/include" -maxdepth 1 -name '*.idl' -exec cp {} "$prefix/include/" \;
  if [ ! -f "$prefix/include/ocidl.idl" ] || [ ! -f "$prefix/include/oaidl.idl" ]; then
    die "no IDL files in $src"
  fi
  [ -f "$STDOLE2" ] || die "$STDOLE2 is missing (package wine64)"
  cp "$STDOLE2" "$prefix/include/stdole2.tlb"
  echo "$recipe" >"$prefix/.kestrel-stamp"
}

# --- main -------------------------------------------------------------------

has_source ffmpeg || die "apt-get source finds no source for ffmpeg: run scripts/install-packages.sh first"
mkdir -p "$CACHE/build"

FFMPEG_VER=$(source_version ffmpeg)
TINYXML2_VER=$(source_version tinyxml2)
MINGW_VER=$(source_version mingw-w64)

IDL_PREFIX=$CACHE/mingw-idl-$MINGW_VER
IDL_RECIPE="mingw-w64 $MINGW_VER idl+stdole2 1"
if ! stamp_ok "$IDL_PREFIX" "$IDL_RECIPE"; then
  mingw_src=$(fetch_source mingw-w64 "$MINGW_VER")
  extract_idl "$mingw_src" "$IDL_PREFIX" "$IDL_RECIPE"
  # Only the IDL files are kept of the (large) unpacked tree.
  rm -rf "$mingw_src"
fi

for arch in $ARCHES; do
  triple=$arch-w64-mingw32
  for cc in "$triple-gcc-posix" "$triple-gcc$FFMPEG_CC_SUFFIX"; do
    command -v "$cc" >/dev/null || die "$cc not found: run scripts/install-packages.sh"
  done

  ff_prefix=$CACHE/ffmpeg-$FFMPEG_VER-$arch
  ff_recipe="ffmpeg $FFMPEG_VER $arch cc$FFMPEG_CC_SUFFIX $(tr -s ' \n' ' ' <<<"$FFMPEG_OPTIONS")"
  if stamp_ok "$ff_prefix" "$ff_recipe"; then
    log "FFmpeg $FFMPEG_VER for $arch: cached in $ff_prefix"
  else
    ff_src=$(fetch_source ffmpeg "$FFMPEG_VER")
    t0=$(date +%s)
    build_ffmpeg "$arch" "$triple" "$ff_src" "$ff_prefix" "$ff_recipe"
    log "FFmpeg $FFMPEG_VER for $arch: built in $(( $(date +%s) - t0 )) s"
  fi

  tx_prefix=$CACHE/tinyxml2-$TINYXML2_VER-$arch
  tx_recipe="tinyxml2 $TINYXML2_VER $arch static 1"
  if stamp_ok "$tx_prefix" "$tx_recipe"; then
    log "tinyxml2 $TINYXML2_VER for $arch: cached in $tx_prefix"
  else
    tx_src=$(fetch_source tinyxml2 "$TINYXML2_VER")
    t0=$(date +%s)
    build_tinyxml2 "$arch" "$tx_src" "$tx_prefix" "$tx_recipe"
    log "tinyxml2 $TINYXML2_VER for $arch: built in $(( $(date +%s) - t0 )) s"
  fi

  # Written last: the configuration reads the prefixes from here.
  cat >"$CACHE/deps-$arch.cmake.tmp" <<EOF
# Written by scripts/build-deps.sh; read by cmake/WindowsDeps.cmake.
set(KESTREL_FFMPEG_PREFIX "$ff_prefix")
set(KESTREL_TINYXML2_PREFIX "$tx_prefix")
set(KESTREL_MINGW_IDL_DIR "$IDL_PREFIX/include")
EOF
  # Replaced only when it changes: the build directories configure again then.
  if cmp -s "$CACHE/deps-$arch.cmake.tmp" "$CACHE/deps-$arch.cmake"; then
    rm "$CACHE/deps-$arch.cmake.tmp"
  else
    mv "$CACHE/deps-$arch.cmake.tmp" "$CACHE/deps-$arch.cmake"
  fi
done
rmdir "$CACHE/build" 2>/dev/null || true
log "done: $CACHE"
