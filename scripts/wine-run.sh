#!/bin/bash
# Runs the Windows test programs under 64-bit Wine.
#
#   wine-run.sh --prefix DIR --create
#       Makes a fresh prefix in DIR (the old one is removed) and leaves a
#       wineserver running for it, so that the programs that follow start fast.
#   wine-run.sh --prefix DIR --shutdown
#       Stops the prefix's wineserver and the Wine processes in it.
#   wine-run.sh --prefix DIR [--display] [--path DIR]... -- PROGRAM.exe [ARGS...]
#       Runs PROGRAM with the zh_CN locale (ANSI code page 936); each --path
#       directory is put on the DLL search path (WINEPATH). With --display the
#       program gets its own Xvfb server and its own Wine session (see below).
#       The exit code is the program's.
#
# WINEDEBUG defaults to -all,err+module (quiet, but a DLL that cannot be found
# is named); set it in the environment to see more of Wine's traces.

set -uo pipefail

PREFIX=""
ACTION=run
DISPLAY_WANTED=0
DLL_DIRS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) PREFIX=$2; shift 2 ;;
    --create) ACTION=create; shift ;;
    --shutdown) ACTION=shutdown; shift ;;
    --display) DISPLAY_WANTED=1; shift ;;
    --path) DLL_DIRS+=("$2"); shift 2 ;;
    --) shift; break ;;
    *) echo "wine-run.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
[ -n "$PREFIX" ] || { echo "wine-run.sh: --prefix is required" >&2; exit 2; }

if [ -x /usr/lib/wine/wine64 ]; then
  WINE=/usr/lib/wine/wine64
else
  WINE=$(command -v wine) || { echo "wine-run.sh: Wine is not installed" >&2; exit 2; }
fi
if [ -x /usr/lib/wine/wineserver64 ]; then
  WINESERVER=/usr/lib/wine/wineserver64
else
  WINESERVER=$(command -v wineserver) || { echo "wine-run.sh: wineserver is not installed" >&2; exit 2; }
fi

mkdir -p "$(dirname "$PREFIX")"
PREFIX=$(cd "$(dirname "$PREFIX")" && pwd)/$(basename "$PREFIX")
export WINEPREFIX=$PREFIX
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all,err+module}
# No Mono or Gecko installer prompts; no menu entries or file associations
# written into the user's home (winemenubuilder), whatever a caller adds.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=};winemenubuilder.exe="
# Wine takes the ANSI code page from the locale: the programs' users have GBK
# (936). Only Wine gets the locale; this script's own messages stay as they are.
WINE_LOCALE=zh_CN.UTF-8
# (env execs Wine: a background run's pid is the program's own.)
WINE_CMD=(env "LC_ALL=$WINE_LOCALE" "LANG=$WINE_LOCALE" "$WINE")
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf-\?8'; then
  echo "wine-run.sh: the locale $WINE_LOCALE is missing (run scripts/install-packages.sh)" >&2
  exit 2
fi

case "$ACTION" in
  create)
    unset DISPLAY
    "$WINESERVER" -k >/dev/null 2>&1
    "$WINESERVER" -w >/dev/null 2>&1
    rm -rf "$PREFIX"
    "${WINE_CMD[@]}" wineboot --init >/dev/null 2>&1 || { echo "wine-run.sh: wineboot failed for $PREFIX" >&2; exit 1; }
    "$WINESERVER" -w
    [ -f "$PREFIX/system.reg" ] || { echo "wine-run.sh: $PREFIX was not created" >&2; exit 1; }
    # DirectDraw without OpenGL: Wine's GL presentation of a window surface
    # can dead-lock Xlib between its command thread and a thread that moves
    # windows (seen with Xvfb and the software GL driver). The programs meet
    # the same DirectDraw interface either way.
    "${WINE_CMD[@]}" reg add 'HKCU\Software\Wine\Direct3D' /v renderer /d gdi /f >/dev/null 2>&1 ||
      { echo "wine-run.sh: the Direct3D setting could not be written" >&2; exit 1; }
    # Top-level windows not handed to a window manager: Xvfb has none, and
    # hiding a managed window (every message box and dialog that closes)
    # waits 2 s for the WM_STATE change only a window manager makes.
    "${WINE_CMD[@]}" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
      { echo "wine-run.sh: the X11 driver setting could not be written" >&2; exit 1; }
    "$WINESERVER" -w
    # Kept alive for the test run (at most an hour without clients), with its
    # system processes (services, plug and play, RPC) started here, detached
    # from the caller's output.
    "$WINESERVER" -p3600 </dev/null >/dev/null 2>&1
    "${WINE_CMD[@]}" cmd.exe /c exit </dev/null >/dev/null 2>&1
    exit 0
    ;;
  shutdown)
    [ -d "$PREFIX" ] || exit 0
    "$WINESERVER" -k >/dev/null 2>&1
    "$WINESERVER" -w >/dev/null 2>&1
    exit 0
    ;;
esac

[ $# -gt 0 ] || { echo "wine-run.sh: no program given after --" >&2; exit 2; }
[ -f "$PREFIX/system.reg" ] || { echo "wine-run.sh: no Wine prefix in $PREFIX (run with --create first)" >&2; exit 2; }

# WINEPATH takes Windows paths; the Unix root is drive Z: in every prefix.
winepath=""
for d in "${DLL_DIRS[@]}"; do
  d=$(cd "$d" 2>/dev/null && pwd) || continue
  winepath="${winepath:+$winepath;}Z:${d//\//\\}"
done
export WINEPATH=$winepath

# All programs of one wineserver share one desktop, whose process binds to the
# display of the program that started it. A program with a display of its own
# therefore gets a wineserver of its own: a session prefix that has its own
# registry copy and shares the drives of the prefix.
make_session_prefix() {
  local dir=$1 link target
  mkdir -p "$dir/dosdevices"
  cp -p "$PREFIX"/*.reg "$PREFIX/.update-timestamp" "$dir/"
  ln -s "$PREFIX/drive_c" "$dir/drive_c"
  for link in "$PREFIX"/dosdevices/*; do
    target=$(readlink "$link") || continue
    case "$target" in /*) ;; *) target=$PREFIX/dosdevices/$target ;; esac
    ln -s "$target" "$dir/dosdevices/$(basename "$link")"
  done
}

XVFB_PID=""
SESSION=""
WINE_PID=""
OUTPUT=""
# shellcheck disable=SC2317  # called by the EXIT trap
cleanup() {
  if [ -n "$WINE_PID" ] && kill -0 "$WINE_PID" 2>/dev/null; then
    kill "$WINE_PID" 2>/dev/null
    wait "$WINE_PID" 2>/dev/null
  fi
  [ -z "$OUTPUT" ] || rm -f "$OUTPUT"
  if [ -n "$SESSION" ]; then
    "$WINESERVER" -k >/dev/null 2>&1
    "$WINESERVER" -w >/dev/null 2>&1
    rm -rf "$SESSION"
  fi
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ "$DISPLAY_WANTED" = 1 ]; then
  SESSION=$(mktemp -d "$PREFIX.session.XXXXXX")
  make_session_prefix "$SESSION"
  export WINEPREFIX=$SESSION
  # Xvfb picks a free display number itself and reports it once it listens.
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/wine-run-xvfb.XXXXXX")
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  num=""
  read -r -t 30 num <"$fifo"
  rm -f "$fifo"
  [ -n "$num" ] || { echo "wine-run.sh: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$num"
else
  unset DISPLAY
fi

# The program writes into a file that is copied to our output while it runs:
# Wine's helper processes may outlive the program and must not keep our
# output open (ctest waits for it to close).
OUTPUT=$(mktemp "${TMPDIR:-/tmp}/wine-run-out.XXXXXX")
"${WINE_CMD[@]}" "$@" </dev/null >"$OUTPUT" 2>&1 &
WINE_PID=$!
tail -s 0.1 -n +1 -f --pid="$WINE_PID" "$OUTPUT"
wait "$WINE_PID"
rc=$?
WINE_PID=""
exit "$rc"
