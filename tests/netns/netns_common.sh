# Sourced by the namespace test scripts. Before sourcing, set TEST_NAME (used
# in messages). Gives skip() (a failure under KESTREL_NO_SKIP), fail() for a
# set-up step that failed, require_namespaces REASON, make_namespaces NS... (each deleted on every
# exit, with the files in $remove_on_exit), run_child COMMAND... (runs the
# test's child and exits with its status) and the signal handling that ends
# the test's child ($child) first.

# With KESTREL_NO_SKIP set (the continuous-integration run), a test that
# cannot run here fails instead.
skip() {
    if [ -n "${KESTREL_NO_SKIP:-}" ]; then
        echo "$TEST_NAME test: cannot run here, and skips are failures (KESTREL_NO_SKIP): $*" >&2
        exit 1
    fi
    echo "SKIPPED: $TEST_NAME test: $*" >&2
    exit 77
}

fail() {
    echo "$TEST_NAME test: set-up failed: $*" >&2
    exit 1
}

# Skips unless namespaces can be made here; REASON says why root is needed.
require_namespaces() {
    [ "$(id -u)" -eq 0 ] || skip "needs root ($1)"
    command -v ip >/dev/null 2>&1 || skip "the ip tool (iproute2) is not installed"
    ip netns list >/dev/null 2>&1 || skip "\"ip netns\" is not available"
}

created=""
child=""
remove_on_exit=""

cleanup() {
    for f in $remove_on_exit; do
        rm -f "$f"
    done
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

make_namespaces() {
    for ns in "$@"; do
        ip netns add "$ns" || skip "cannot create the network namespace $ns"
        created="$created $ns"
    done
}

run_child() {
    "$@" &
    child=$!
    wait "$child"
    status=$?
    child=""
    exit "$status"
}
