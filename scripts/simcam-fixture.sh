#!/bin/bash
# Runs the native simcam program in the background for the Windows tests
# under Wine (ctest fixture simcam, see cmake/Testing.cmake).
#
#   simcam-fixture.sh start STATE_DIR SIMCAM [ADDRESS...]
#       Starts SIMCAM --control-port 0 with a camera per ADDRESS (with none,
#       and --no-cameras, when no address is given), waits for its
#       READY line and writes "127.0.0.1:<port>" to STATE_DIR/control. A simcam
#       left running by an earlier run of the same STATE_DIR is stopped first.
#   simcam-fixture.sh stop STATE_DIR
#       Stops it (SIGTERM; SIGKILL after 10 s). Fails when it had ended on its
#       own or reported a sanitizer error.
#
# STATE_DIR/pid holds "<pid> <program>", STATE_DIR/simcam.log its stderr.

set -uo pipefail

usage() {
  echo "usage: simcam-fixture.sh start STATE_DIR SIMCAM [ADDRESS...] | stop STATE_DIR" >&2
  exit 2
}

[ $# -ge 2 ] || usage
ACTION=$1
STATE=$2
shift 2
PID_FILE=$STATE/pid
CONTROL_FILE=$STATE/control
LOG=$STATE/simcam.log
OUT=$STATE/simcam.out

# True while pid is a live (not zombie) process.
running() {
  local state
  [ -r "/proc/$1/stat" ] || return 1
  state=$(sed 's/^.*) //' "/proc/$1/stat" | cut -d' ' -f1)
  [ -n "$state" ] && [ "$state" != Z ]
}

# True while pid is a live (not zombie) process running program.
alive() {
  local pid=$1 program=$2 exe
  running "$pid" || return 1
  exe=$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | head -n1)
  [ "$exe" = "$program" ]
}

# Stops the simcam of the PID file; 1 when it was not running any more.
stop_recorded() {
  local pid="" program="" i
  [ -f "$PID_FILE" ] || return 0
  read -r pid program <"$PID_FILE"
  rm -f "$PID_FILE" "$CONTROL_FILE"
  [ -n "$pid" ] && alive "$pid" "$program" || return 1
  kill -TERM "$pid" 2>/dev/null
  for i in $(seq 100); do
    alive "$pid" "$program" || return 0
    sleep 0.1
  done
  echo "simcam-fixture.sh: simcam ($pid) did not end on SIGTERM; killed" >&2
  kill -KILL "$pid" 2>/dev/null
  return 0
}

sanitizer_report() {
  [ -f "$LOG" ] && grep -qE 'ERROR: (Address|Leak|Thread)Sanitizer|runtime error:' "$LOG"
}

case "$ACTION" in
  start)
    [ $# -ge 1 ] || usage
    SIMCAM=$1
    shift
    if [ ! -x "$SIMCAM" ]; then
      echo "simcam-fixture.sh: no native simcam program at $SIMCAM: build it in a native configuration" \
           "(cmake --build <build dir> --target simcam) and give its path as KESTREL_NATIVE_SIMCAM" >&2
      exit 1
    fi
    SIMCAM=$(cd "$(dirname "$SIMCAM")" && pwd)/$(basename "$SIMCAM")
    mkdir -p "$STATE"
    stop_recorded
    # Both files exist before the program starts: the background shell opens
    # them only when it gets to run, which may be after the first look below.
    : >"$OUT"
    : >"$LOG"
    # Detached from ctest's output, which ctest waits to be closed.
    # Without camera addresses the program starts with none (tests add their
    # own through the control socket).
    expected="OK${*:+ $*}"
    [ $# -gt 0 ] || set -- --no-cameras
    "$SIMCAM" --control-port 0 "$@" </dev/null >"$OUT" 2>"$LOG" &
    pid=$!
    echo "$pid $SIMCAM" >"$PID_FILE"
    port=""
    for _ in $(seq 300); do
      if read -r word value <"$OUT" 2>/dev/null && [ "$word" = READY ]; then
        port=$value
        break
      fi
      # Our own child: until it has run exec its command line is still this
      # script's, so only its life is checked here.
      running "$pid" || break
      sleep 0.1
    done
    if [ -z "$port" ]; then
      echo "simcam-fixture.sh: $SIMCAM did not report READY" >&2
      cat "$LOG" >&2
      stop_recorded
      exit 1
    fi
    # The control socket answers and the program plays exactly the cameras asked for.
    answer=""
    if exec 3<>"/dev/tcp/127.0.0.1/$port"; then
      printf 'CAMERAS\n' >&3
      read -r -t 10 answer <&3
      exec 3>&-
    fi
    if [ "$answer" != "$expected" ]; then
      echo "simcam-fixture.sh: the control socket on port $port answered \"$answer\" to CAMERAS" >&2
      stop_recorded
      exit 1
    fi
    echo "127.0.0.1:$port" >"$CONTROL_FILE"
    echo "simcam $pid: control 127.0.0.1:$port"
    ;;
  stop)
    [ $# -eq 0 ] || usage
    rc=0
    if ! stop_recorded; then
      echo "simcam-fixture.sh: simcam had ended before it was stopped" >&2
      rc=1
    fi
    if sanitizer_report; then
      echo "simcam-fixture.sh: simcam reported errors:" >&2
      cat "$LOG" >&2
      rc=1
    fi
    exit "$rc"
    ;;
  *)
    usage
    ;;
esac
