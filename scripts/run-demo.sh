#!/bin/bash
# The system's main job in one command: a simulated camera with live video
# and a steady stream of plate results, and the host program KestrelAPP.exe
# logged into it under 64-bit Wine.
#
#   scripts/run-demo.sh [--once]
#
# 1. installs the Debian packages and the Windows dependencies that are
#    missing (the same scripts as the tests);
# 2. builds the native simulated camera (build/demo-linux) and the Windows
#    modules (build/demo-win64);
# 3. makes a fresh Wine prefix (build/demo/wineprefix) and registers the
#    control KestrelOcx.ocx in it;
# 4. starts the simulated camera on loopback only (camera 127.0.230.2, its
#    control socket on 127.0.0.1) and pushes a plate result with a picture
#    every 3 seconds;
# 5. starts KestrelAPP.exe: on your display when DISPLAY is set (log in with
#    127.0.230.2, admin, admin); otherwise on a private Xvfb display, where the
#    script logs in itself and writes pictures of the login dialog and of the
#    logged-in main window into build/demo/screenshots.
#
# Ctrl-C ends everything the script started. With --once (only without
# DISPLAY) the script ends by itself once the pictures are written.
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
ONCE=0
[ "${1:-}" = "--once" ] && ONCE=1
JOBS=${JOBS:-$(./scripts/jobs.sh)}
DEMO=$ROOT/build/demo
SHOTS=$DEMO/screenshots
LINUX_BUILD=$ROOT/build/demo-linux
WIN_BUILD=$ROOT/build/demo-win64
CAMERA=127.0.230.2
USER_NAME=admin
PASSWORD=admin
T0=$(date +%s.%N)

elapsed() { awk -v a="$T0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }
say() { printf '[demo %6ss] %s\n' "$(elapsed)" "$*"; }

# ---------------------------------------------------------------- clean-up
PIDS=()
XVFB_PID=""
WINESERVER=""
cleanup() {
  trap - EXIT INT TERM
  set +m  # no job reports while the jobs end
  local p
  for p in "${PIDS[@]}"; do
    kill -TERM -- "-$p" 2>/dev/null || kill -TERM "$p" 2>/dev/null || true
  done
  if [ -n "$WINESERVER" ] && [ -d "$DEMO/wineprefix" ]; then
    WINEPREFIX=$DEMO/wineprefix "$WINESERVER" -k >/dev/null 2>&1 || true
    WINEPREFIX=$DEMO/wineprefix "$WINESERVER" -w >/dev/null 2>&1 || true
  fi
  for p in "${PIDS[@]}"; do
    wait "$p" 2>/dev/null || true
  done
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  exec 7>&- 2>/dev/null || true
  say "stopped"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# Each background job gets a process group of its own, so that the clean-up
# reaches its children too.
set -m

# ---------------------------------------------------------------- 1. packages
say "packages and Windows dependencies"
mkdir -p "$DEMO"
./scripts/install-packages.sh
./scripts/build-deps.sh --arch x86_64 >"$DEMO/deps.log" 2>&1 || {
  tail -n 20 "$DEMO/deps.log"
  exit 1
}

# ---------------------------------------------------------------- 2. build
say "building the simulated camera and the Windows modules"
: >"$DEMO/build.log"
# A configured build folder re-runs its configuration by itself when needed.
[ -f "$LINUX_BUILD/CMakeCache.txt" ] ||
  cmake -S . -B "$LINUX_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTREL_TESTS=OFF >"$DEMO/build.log" 2>&1
cmake --build "$LINUX_BUILD" -j "$JOBS" --target simcam >>"$DEMO/build.log" 2>&1 || {
  tail -n 30 "$DEMO/build.log"
  exit 1
}
[ -f "$WIN_BUILD/CMakeCache.txt" ] ||
  cmake -S . -B "$WIN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86_64.cmake >>"$DEMO/build.log" 2>&1
cmake --build "$WIN_BUILD" -j "$JOBS" --target KestrelAPP KestrelOcx app_driver >>"$DEMO/build.log" 2>&1 || {
  tail -n 30 "$DEMO/build.log"
  exit 1
}
BIN=$WIN_BUILD/bin
SIMCAM=$LINUX_BUILD/bin/simcam
winpath() { local p; p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); printf 'Z:%s' "${p//\//\\}"; }

# ---------------------------------------------------------------- 3. Wine prefix
if [ -x /usr/lib/wine/wine64 ]; then WINE=/usr/lib/wine/wine64; else WINE=$(command -v wine64 || command -v wine); fi
if [ -x /usr/lib/wine/wineserver64 ]; then WINESERVER=/usr/lib/wine/wineserver64; else WINESERVER=$(command -v wineserver); fi
export WINEPREFIX=$DEMO/wineprefix WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe="
WINE_ENV=(env LC_ALL=zh_CN.UTF-8 LANG=zh_CN.UTF-8)

# A display: the user's, or a private Xvfb server.
if [ -z "${DISPLAY:-}" ]; then
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/kestrel-demo-xvfb.XXXXXX")
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1440x960x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  num=""
  read -r -t 30 num <"$fifo" || true
  rm -f "$fifo"
  [ -n "$num" ] || { say "Xvfb did not start"; exit 1; }
  export DISPLAY=":$num"
  HEADLESS=1
else
  HEADLESS=0
  ONCE=0
fi

say "fresh Wine prefix in $WINEPREFIX"
"$WINESERVER" -k >/dev/null 2>&1 || true
"$WINESERVER" -w >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX"
"${WINE_ENV[@]}" "$WINE" wineboot --init >"$DEMO/wine.log" 2>&1
"$WINESERVER" -w
# DirectDraw without OpenGL, as in the tests: Wine's GL presentation can
# dead-lock Xlib between its command thread and a thread moving windows.
"${WINE_ENV[@]}" "$WINE" reg add 'HKCU\Software\Wine\Direct3D' /v renderer /d gdi /f >>"$DEMO/wine.log" 2>&1
"${WINE_ENV[@]}" "$WINE" regsvr32 /s "$(winpath "$BIN/KestrelOcx.ocx")" >>"$DEMO/wine.log" 2>&1 || {
  say "the control could not be registered (see $DEMO/wine.log)"
  exit 1
}

# ---------------------------------------------------------------- 4. camera
say "simulated camera $CAMERA (loopback only)"
coproc SIMCAM_PROC { exec "$SIMCAM" --control-address 127.0.0.1 --control-port 0 --exit-with-parent "$CAMERA" 2>"$DEMO/simcam.log"; }
PIDS+=("$SIMCAM_PROC_PID")
ready=""
read -r -t 30 ready <&"${SIMCAM_PROC[0]}" || true
case "$ready" in READY\ *) CONTROL_PORT=${ready#READY } ;; *) say "the simulated camera did not start"; cat "$DEMO/simcam.log"; exit 1 ;; esac
exec 7<>"/dev/tcp/127.0.0.1/$CONTROL_PORT"
cam() { printf '%s %s\n' "$CAMERA" "$*" >&7; local answer; read -r -t 10 answer <&7; printf '%s' "$answer"; }
cam USERS CLEAR >/dev/null
cam USER "$USER_NAME" "$PASSWORD" >/dev/null

# Plate results with pictures, one every 3 seconds, on a connection of their own.
(
  exec 8<>"/dev/tcp/127.0.0.1/$CONTROL_PORT"
  plates=(BEA9413132333435 BBA6423838363636 D4C1433132333435 CBD5453737373838)  # 京A12345 沪B88666 粤C12345 苏E77788 (GBK)
  i=0
  while :; do
    printf '%s PUSHPLATE ext=1 plate=x:%s type=1 color=1 box=820,640,1100,720 size=1280x720 seed=%d\n' \
      "$CAMERA" "${plates[$((i % 4))]}" "$i" >&8
    read -r -t 10 _ <&8 || true
    i=$((i + 1))
    sleep 3
  done
) &
PIDS+=("$!")

# ---------------------------------------------------------------- 5. host
say "KestrelAPP.exe on display $DISPLAY"
"${WINE_ENV[@]}" "$WINE" "$(winpath "$BIN/KestrelAPP.exe")" >"$DEMO/kestrelapp.log" 2>&1 &
PIDS+=("$!")

if [ "$HEADLESS" = 1 ]; then
  mkdir -p "$SHOTS"
  rm -f "$SHOTS"/*.png
  "${WINE_ENV[@]}" "$WINE" "$(winpath "$BIN/app_driver.exe")" --address "$CAMERA" --user "$USER_NAME" \
    --password "$PASSWORD" --login-png "$(winpath "$SHOTS")\\login.png" \
    --main-png "$(winpath "$SHOTS")\\main.png" >"$DEMO/driver.log" 2>&1 || {
    cat "$DEMO/driver.log"
    say "the login did not get through"
    exit 1
  }
  cat "$DEMO/driver.log"
  streams=$(cam RTSPSESSIONS)
  pushes=$(cam PUSHSESSIONS)
  say "logged in after $(awk '/^main-window/ { printf "%.1f", $2 / 1000 }' "$DEMO/driver.log") s of the driver," \
      "video on the screen after $(awk '/^first-video/ { printf "%.1f", $2 / 1000 }' "$DEMO/driver.log") s," \
      "$(elapsed) s after the command started; camera: $streams (playing sessions, units sent, RTCP), $pushes (push sessions, announcements)"
  say "pictures: $SHOTS/login.png and $SHOTS/main.png"
  # A look at the whole screen as well, when ImageMagick is there.
  if command -v import >/dev/null; then import -window root "$SHOTS/screen.png" 2>/dev/null || true; fi
else
  say "log in with address $CAMERA, user $USER_NAME, password $PASSWORD"
fi

if [ "$ONCE" = 1 ]; then
  exit 0
fi
say "running; press Ctrl-C to stop"
while kill -0 "$SIMCAM_PROC_PID" 2>/dev/null; do
  sleep 1
done
say "the simulated camera ended"
