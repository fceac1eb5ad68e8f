#!/bin/sh
# Runs the bulk-transfer test program in a network namespace that exists
# only for this run, with TCP buffers of a slow link: receive buffers of at
# most 16 KiB (the camera takes what it reads and little more) and send
# buffers of 4 MiB (what the camera has not read waits on the client's side).
# The loopback link carries frames of 1,500 bytes there. The namespace has
# no route anywhere else and is deleted on every exit.
#
# usage: bulk_netns.sh PROGRAM [gtest options]
# Exit status 77 (skipped) when not run as root or without "ip netns".
set -u

PROGRAM=${1:?usage: bulk_netns.sh PROGRAM [gtest options]}
shift

TEST_NAME=bulk
. "$(dirname "$0")/netns_common.sh"

require_namespaces "network namespaces"

NS=kestrel-bulk-$$
make_namespaces "$NS"

ip -n "$NS" link set lo mtu 1500 || fail "loopback frame size"
ip -n "$NS" link set lo up || fail "loopback of $NS"
ip netns exec "$NS" sysctl -qw net.ipv4.tcp_rmem="4096 16384 16384" || fail "receive buffers"
ip netns exec "$NS" sysctl -qw net.ipv4.tcp_wmem="4096 4194304 4194304" || fail "send buffers"

run_child ip netns exec "$NS" "$PROGRAM" "$@"
