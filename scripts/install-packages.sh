#!/bin/sh
# Installs the Debian packages the three builds and their tests need.
# Idempotent: packages already present are skipped by apt.
set -eu

SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi

PKGS="
  build-essential cmake ninja-build pkg-config git ca-certificates ccache
  dpkg-dev devscripts
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libavcodec-dev libavutil-dev libswscale-dev libavformat-dev
  libpcap-dev libtinyxml2-dev libssl-dev libturbojpeg0-dev
  ffmpeg libx264-dev
  mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  gcc-mingw-w64-x86-64-posix gcc-mingw-w64-i686-posix mingw-w64-tools
  gcc-mingw-w64-x86-64-win32 gcc-mingw-w64-i686-win32
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  nasm yasm
  wine wine64 libwine
  xvfb xauth x11-utils imagemagick
  fonts-wqy-microhei locales
  iproute2 iputils-ping procps psmisc
  clang libclang-rt-14-dev
  python3 python3-gi gir1.2-gstreamer-1.0 gir1.2-gst-rtsp-server-1.0
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly
  gstreamer1.0-plugins-bad gstreamer1.0-rtsp
"

missing=""
for p in $PKGS; do
  if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  # shellcheck disable=SC2086
  $SUDO apt-get install -y -q --no-install-recommends $missing
fi

# The Windows dependencies are built from Debian's source packages
# (scripts/build-deps.sh, which may run in the background and so cannot ask
# for a password): apt-get source needs deb-src entries. Every enabled binary
# source of this machine is mirrored as a source entry, once.
has_source() {
  out=$(apt-cache showsrc "$1" 2>/dev/null) || true
  case "$out" in *"Package: $1"*) return 0 ;; esac
  return 1
}
if ! has_source ffmpeg; then
  added=0
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    case "$f" in */kestrel-src-*) continue ;; esac
    grep -qE '^Types:.*\bdeb\b' "$f" || continue
    grep -qE '^Types:.*\bdeb-src\b' "$f" && continue
    sed -E 's/^Types:.*/Types: deb-src/' "$f" |
      $SUDO tee "/etc/apt/sources.list.d/kestrel-src-$(basename "$f")" >/dev/null
    added=1
  done
  if [ -f /etc/apt/sources.list ] && grep -qE '^deb[[:space:]]' /etc/apt/sources.list; then
    sed -nE 's/^deb([[:space:]])/deb-src\1/p' /etc/apt/sources.list |
      $SUDO tee /etc/apt/sources.list.d/kestrel-src.list >/dev/null
    added=1
  fi
  if [ "$added" != 1 ]; then
    echo "install-packages.sh: no binary package sources to derive deb-src entries from" >&2
    exit 1
  fi
  echo "install-packages.sh: added deb-src entries; updating the package lists"
  $SUDO apt-get update -q
  if ! has_source ffmpeg; then
    echo "install-packages.sh: apt-get source still finds no source for ffmpeg" >&2
    exit 1
  fi
fi

# Wine runs the Windows tests under the GBK code page 936.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN.utf8$'; then
  $SUDO sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen
fi

# The MinGW compilers default to the win32 thread model; the project uses posix.
for t in x86_64-w64-mingw32 i686-w64-mingw32; do
  for c in gcc g++; do
    if [ -x "/usr/bin/$t-$c-posix" ]; then
      $SUDO update-alternatives --set "$t-$c" "/usr/bin/$t-$c-posix" >/dev/null 2>&1 || true
    fi
  done
done
