#!/bin/bash
# Starts and stops the native simulated camera for the Windows tests that run
# under Wine: the test program (a Windows program) drives it over loopback
# through its control socket.
#
#   simcam_fixture.sh start STATE_FILE SIMCAM ADDRESS...
#       Starts SIMCAM with one camera per ADDRESS and a control socket on a
#       free port of 127.0.0.1; once it is ready, writes "<port> <pid>" to
#       STATE_FILE. Fails with a message when SIMCAM is missing or does not
#       start.
#   simcam_fixture.sh stop STATE_FILE
#       Stops the camera started with STATE_FILE and removes the file.

set -uo pipefail

action=${1:-}
state=${2:-}
[ -n "$action" ] && [ -n "$state" ] || { echo "usage: $0 start|stop STATE_FILE [SIMCAM ADDRESS...]" >&2; exit 2; }

case "$action" in
  start)
    simcam=${3:-}
    shift 3 || true
    if [ -z "$simcam" ] || [ ! -x "$simcam" ]; then
      echo "simcam_fixture: the native simulated camera '$simcam' is missing." >&2
      echo "simcam_fixture: build it in the linux configuration (cmake --build build/linux --target simcam)" >&2
      echo "simcam_fixture: or point the cache variable KESTREL_NATIVE_SIMCAM at it." >&2
      exit 1
    fi
    # A camera of an earlier run that was not stopped holds the addresses.
    "$0" stop "$state" >/dev/null 2>&1
    out="$state.out"
    rm -f "$state" "$out"
    # Detached from ctest's output, so that ctest does not wait for it.
    setsid "$simcam" --control-port 0 "$@" </dev/null >"$out" 2>&1 &
    pid=$!
    for _ in $(seq 1 100); do
      port=$(awk '/^READY /{print $2; exit}' "$out" 2>/dev/null)
      if [ -n "$port" ]; then
        echo "$port $pid" >"$state"
        echo "simcam_fixture: simcam $pid ready, control port $port, cameras $*"
        exit 0
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    echo "simcam_fixture: simcam did not become ready:" >&2
    cat "$out" >&2
    kill "$pid" 2>/dev/null
    exit 1
    ;;
  stop)
    [ -f "$state" ] || exit 0
    read -r _ pid <"$state"
    # Only the camera this file names (a stale file may name a reused id).
    if [ -n "${pid:-}" ] && [ "$(ps -p "$pid" -o comm= 2>/dev/null)" = simcam ]; then
      kill "$pid"
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
    rm -f "$state" "$state.out"
    exit 0
    ;;
  *)
    echo "simcam_fixture: unknown action '$action'" >&2
    exit 2
    ;;
esac
