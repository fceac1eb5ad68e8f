#!/bin/sh
# Runs the liveness test program against cameras in network namespaces that
# exist only for this run:
#
#   kestrel-cam-PID    cam0 10.77.1.1 ---veth--- kern0 10.77.1.2   kestrel-cli-PID
#   kestrel-scam-PID   cam0 10.77.2.1 ---veth--- scr0  10.77.2.2   (the program runs here)
#
# kestrel-cam answers echo requests in its kernel; kestrel-scam ignores them
# there and is answered by the program itself (see liveness_main.cpp). The
# namespaces have no route anywhere else and are deleted on every exit.
#
# usage: liveness_netns.sh PROGRAM [gtest options]
# Exit status 77 (skipped) when not run as root or without "ip netns".
set -u

PROGRAM=${1:?usage: liveness_netns.sh PROGRAM [gtest options]}
shift

TEST_NAME=liveness
. "$(dirname "$0")/netns_common.sh"

require_namespaces "network namespaces and raw ICMP sockets"

CAM=kestrel-cam-$$
CLI=kestrel-cli-$$
SCAM=kestrel-scam-$$
make_namespaces "$CAM" "$CLI" "$SCAM"

for ns in "$CAM" "$CLI" "$SCAM"; do
    ip -n "$ns" link set lo up || fail "loopback of $ns"
done
# The veth pairs are made inside the namespaces: nothing appears on the host.
ip -n "$CLI" link add kern0 type veth peer name cam0 netns "$CAM" || fail "veth to $CAM"
ip -n "$CLI" link add scr0 type veth peer name cam0 netns "$SCAM" || fail "veth to $SCAM"
ip -n "$CAM" addr add 10.77.1.1/24 dev cam0 || fail "address of $CAM"
ip -n "$CLI" addr add 10.77.1.2/24 dev kern0 || fail "address toward $CAM"
ip -n "$SCAM" addr add 10.77.2.1/24 dev cam0 || fail "address of $SCAM"
ip -n "$CLI" addr add 10.77.2.2/24 dev scr0 || fail "address toward $SCAM"
ip -n "$CAM" link set cam0 up || fail "link of $CAM"
ip -n "$SCAM" link set cam0 up || fail "link of $SCAM"
ip -n "$CLI" link set kern0 up || fail "link toward $CAM"
ip -n "$CLI" link set scr0 up || fail "link toward $SCAM"
ip netns exec "$SCAM" sysctl -qw net.ipv4.icmp_echo_ignore_all=1 || fail "echo off in $SCAM"

run_child ip netns exec "$CLI" "$PROGRAM" --kernel-ns="$CAM" --kernel-ip=10.77.1.1 --kernel-link=kern0 \
    --scripted-ns="$SCAM" --scripted-ip=10.77.2.1 --client-ip-scripted=10.77.2.2 "$@"
