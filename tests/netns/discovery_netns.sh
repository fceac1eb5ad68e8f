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
# Exit status 77 (skipped) when not run as root or without "ip netns".
set -u

PROGRAM=${1:?usage: discovery_netns.sh PROGRAM [options]}
shift

skip() {
    echo "SKIPPED: discovery test: $*" >&2
    exit 77
}

[ "$(id -u)" -eq 0 ] || skip "needs root (network namespaces and packet capture)"
command -v ip >/dev/null 2>&1 || skip "the ip tool (iproute2) is not installed"
ip netns list >/dev/null 2>&1 || skip "\"ip netns\" is not available"

PC=kestrel-dpc-$$
CAM=kestrel-dcam-$$
created=""
child=""

cleanup() {
    for ns in $created; do
        ip netns delete "$ns" 2>/dev/null
    done
}
on_signal() {
    [ -n "$child" ] && kill "$child" 2>/dev/null
    exit "$1"
}
trap cleanup EXIT
trap 'on_signal 129' HUP
trap 'on_signal 130' INT
trap 'on_signal 143' TERM

for ns in "$PC" "$CAM"; do
    ip netns add "$ns" || skip "cannot create the network namespace $ns"
    created="$created $ns"
done

fail() {
    echo "discovery test: set-up failed: $*" >&2
    exit 1
}
ip -n "$PC" link set lo up || fail "loopback of $PC"
ip -n "$CAM" link set lo up || fail "loopback of $CAM"
ip -n "$PC" link add pc0 type veth peer name cam0 netns "$CAM" || fail "veth"
ip -n "$PC" addr add 10.78.0.1/24 dev pc0 || fail "address of $PC"
ip -n "$CAM" addr add 10.78.0.2/24 dev cam0 || fail "address of $CAM"
ip -n "$PC" link set pc0 up || fail "link of $PC"
ip -n "$CAM" link set cam0 up || fail "link of $CAM"
ip -n "$PC" route add 224.0.0.0/4 dev pc0 || fail "multicast route of $PC"
ip -n "$CAM" route add 224.0.0.0/4 dev cam0 || fail "multicast route of $CAM"

ip netns exec "$PC" "$PROGRAM" --camera-ns="$CAM" --camera-ip=10.78.0.2 --pc-ip=10.78.0.1 \
    --pc-link=pc0 --pc-second-ip=10.78.0.11 "$@" &
child=$!
wait "$child"
status=$?
child=""
exit "$status"
