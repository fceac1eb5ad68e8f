#!/bin/sh
# Runs the discovery test program with simulated cameras in a network
# namespace of their own, both namespaces existing only for this run:
#
#   kestrel-dpc-PID   pc0 10.78.0.1/24 (+10.78.0.11) ---veth--- cam0 10.78.0.2/24   kestrel-dcam-PID
#   (the program runs here)                                    (the cameras' sockets live here)
#
# Both sides route the multicast range to their veth end, so probes to
# 239.255.255.250 and 255.255.255.255 and the cameras' answers stay on this
# link. The namespaces have no route anywhere else and are deleted on exit.
#
# usage: discovery_netns.sh PROGRAM [program options]
#        discovery_netns.sh --wine [--host-search SEARCH.exe] NATIVE_PROGRAM PREFIX PROGRAM.exe RUNNER [runner options]
# The second form runs the Windows program under Wine (RUNNER: wine-run.sh,
# entered with nsenter: "ip netns exec" also changes the mount namespace,
# which Wine's start-up does not survive;
# a fresh prefix and its wineserver inside the PC namespace) twice: with the
# capture library, then without it (wpcap.dll switched off), while the native
# program plays four cameras in the camera namespace. With --host-search,
# SEARCH.exe (the host's search button) runs first, on a display.
# Exit status 77 (skipped) when not run as root or without "ip netns".
set -u

WINE_PROGRAM=""
HOST_SEARCH=""
if [ "${1:-}" = "--wine" ]; then
    shift
    if [ "${1:-}" = "--host-search" ]; then
        HOST_SEARCH=${2:?host search program}
        shift 2
    fi
    PROGRAM=${1:?native program}
    PREFIX=${2:?Wine prefix}
    WINE_PROGRAM=${3:?Windows program}
    shift 3
else
    PROGRAM=${1:?usage: discovery_netns.sh PROGRAM [options]}
    shift
fi

TEST_NAME=discovery
. "$(dirname "$0")/netns_common.sh"

[ -x "$PROGRAM" ] || skip "$PROGRAM is not built (native configuration)"
require_namespaces "network namespaces and packet capture"

PC=kestrel-dpc-$$
CAM=kestrel-dcam-$$
fifo=""
make_namespaces "$PC" "$CAM"

ip -n "$PC" link set lo up || fail "loopback of $PC"
ip -n "$CAM" link set lo up || fail "loopback of $CAM"
ip -n "$PC" link add pc0 type veth peer name cam0 netns "$CAM" || fail "veth"
ip -n "$PC" addr add 10.78.0.1/24 dev pc0 || fail "address of $PC"
ip -n "$CAM" addr add 10.78.0.2/24 dev cam0 || fail "address of $CAM"
ip -n "$PC" link set pc0 up || fail "link of $PC"
ip -n "$CAM" link set cam0 up || fail "link of $CAM"
ip -n "$PC" route add 224.0.0.0/4 dev pc0 || fail "multicast route of $PC"
ip -n "$CAM" route add 224.0.0.0/4 dev cam0 || fail "multicast route of $CAM"

NET_OPTIONS="--camera-ns=$CAM --camera-ip=10.78.0.2 --pc-ip=10.78.0.1 --pc-link=pc0 --pc-second-ip=10.78.0.11"

if [ -n "$WINE_PROGRAM" ]; then
    RUNNER=${1:?runner}
    shift
    fifo=$(mktemp -u)
    remove_on_exit="$fifo"
    mkfifo "$fifo" || fail "fifo"
    # The cameras play until the fifo's write end (fd 3) closes.
    ip netns exec "$PC" "$PROGRAM" $NET_OPTIONS --serve=4 <"$fifo" &
    cameras=$!
    exec 3>"$fifo"
    nsenter --net=/var/run/netns/"$PC" "$RUNNER" --prefix "$PREFIX" --create || fail "Wine prefix"
    status=0
    # First, while every camera has its first address: the host's search
    # button (on a display of its own), on the capture path.
    if [ -n "$HOST_SEARCH" ]; then
        nsenter --net=/var/run/netns/"$PC" "$RUNNER" --prefix "$PREFIX" \
            --display "$@" -- "$HOST_SEARCH" 4
        [ $? -eq 0 ] || status=1
    fi
    nsenter --net=/var/run/netns/"$PC" "$RUNNER" --prefix "$PREFIX" "$@" -- "$WINE_PROGRAM" 4 capture
    [ $? -eq 0 ] || status=1
    WINEDLLOVERRIDES="mscoree,mshtml,wpcap=" nsenter --net=/var/run/netns/"$PC" "$RUNNER" --prefix "$PREFIX" "$@" -- "$WINE_PROGRAM" 4 udp
    [ $? -eq 0 ] || status=1
    nsenter --net=/var/run/netns/"$PC" "$RUNNER" --prefix "$PREFIX" --shutdown
    exec 3>&-
    # The camera program's own status counts too (a sanitizer report ends it
    # with a failure).
    wait "$cameras" || { echo "$TEST_NAME test: the camera program failed (exit $?)" >&2; status=1; }
    exit "$status"
fi

run_child ip netns exec "$PC" "$PROGRAM" --camera-ns="$CAM" --camera-ip=10.78.0.2 --pc-ip=10.78.0.1 \
    --pc-link=pc0 --pc-second-ip=10.78.0.11 "$@"
