#!/bin/bash
# Sets up a fresh Debian machine, builds the configurations and runs every
# test:
#   1. Debian packages (scripts/install-packages.sh);
#   2. FFmpeg and tinyxml2 cross-built for Windows into the dependency cache
#      (scripts/build-deps.sh; reused when present), in the background at a
#      lower priority: the first Windows configuration's architecture while
#      the native configurations build and test (their test runs leave the
#      processors idle much of the time), the second's while the first one's
#      tests run under Wine;
#   3. linux  - native build with ASan/UBSan, native tests;
#      tsan   - native clang build with ThreadSanitizer, native tests;
#      win64  - MinGW-w64 x86_64 build, tests under 64-bit Wine;
#      win32  - MinGW-w64 i686 build of the shipped modules, their static checks;
#      fuzz   - clang build of the libFuzzer targets, each run briefly.
# Every stage's elapsed time is printed when it ends, and all of them with
# the total at the end.
# Exits non-zero when any step, build or test fails. Under CI (CI=true) a
# test that cannot run here (a skip) fails too.
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
# Jobs at once: sized by the processors this run may use and by the memory
# available (scripts/jobs.sh), for the compiles, the dependency build and
# the test runs alike.
JOBS=${JOBS:-$(./scripts/jobs.sh)}
CONFIGS=${CONFIGS:-"linux tsan win64 win32"}
# Line tables only (-g1): sanitizer reports and crashes keep file and line,
# and the compilers spend far less time on debug information than with -g.
DEBUG_FLAGS=${DEBUG_FLAGS:-"-O2 -g1 -DNDEBUG"}
FLAG_ARGS=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="$DEBUG_FLAGS" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$DEBUG_FLAGS")

if [ "${CI:-}" = true ]; then
    export KESTREL_NO_SKIP=1
fi

START=$(date +%s)
STAGE=""
STAGE_START=$START
TIMES=()

# step NAME: ends the running stage (printing its time) and starts NAME.
step() {
    finish_stage
    STAGE=$*
    STAGE_START=$(date +%s)
    printf '\n==== %s ====\n' "$STAGE"
}

finish_stage() {
    if [ -n "$STAGE" ]; then
        local took=$(( $(date +%s) - STAGE_START ))
        TIMES+=("$(printf '%-28s %5d s' "$STAGE" "$took")")
        printf '==== %s: %d s ====\n' "$STAGE" "$took"
        STAGE=""
    fi
}

# kill_tree PID: ends PID and every process below it.
kill_tree() {
    local child
    for child in $(pgrep -P "$1" 2>/dev/null); do
        kill_tree "$child"
    done
    kill "$1" 2>/dev/null || true
}

report_times() {
    # A failure before the wait leaves no dependency build running behind.
    if [ -n "${DEPS_PID:-}" ]; then
        kill_tree "$DEPS_PID"
    fi
    if [ -n "${BG_PID:-}" ]; then
        kill_tree "$BG_PID"
    fi
    finish_stage
    printf '\n==== stage times ====\n'
    local line
    for line in "${TIMES[@]}"; do
        printf '  %s\n' "$line"
    done
    printf '  %-28s %5d s\n' "total" "$(( $(date +%s) - START ))"
}
trap report_times EXIT

step "packages"
./scripts/install-packages.sh

NATIVE=()
WINDOWS=()
for preset in $CONFIGS; do
    case "$preset" in
        win*) WINDOWS+=("$preset") ;;
        *) NATIVE+=("$preset") ;;
    esac
done

# The Windows dependencies are built per architecture: the first Windows
# configuration's in the background beside the native stages; the second's
# (see below) beside the first one's tests.
deps_arch() {
    case "$1" in
        win32) echo i686 ;;
        *) echo x86_64 ;;
    esac
}

DEPS_PID=""
BG_PID=""
DEPS_LOG=$ROOT/build/build-deps.log
if [ ${#WINDOWS[@]} -gt 0 ]; then
    finish_stage
    mkdir -p "$ROOT/build"
    printf '\n==== Windows dependencies (%s): building in the background (log: %s) ====\n' \
        "$(deps_arch "${WINDOWS[0]}")" "$DEPS_LOG"
    DEPS_START=$(date +%s)
    # In this run's own session: a session of its own would get a scheduling
    # group of its own (autogroup), in which its nice value no longer counts
    # against the tests. The package sources it needs were set up in the
    # foreground by install-packages.sh.
    nice -n 10 ./scripts/build-deps.sh --arch "$(deps_arch "${WINDOWS[0]}")" --jobs "$JOBS" \
        </dev/null >"$DEPS_LOG" 2>&1 &
    DEPS_PID=$!
fi

# wait_for_deps: the background dependency build's output, time and result.
wait_for_deps() {
    [ -n "$DEPS_PID" ] || return 0
    step "wait for Windows dependencies"
    local rc=0
    wait "$DEPS_PID" || rc=$?
    DEPS_PID=""
    cat "$DEPS_LOG"
    TIMES+=("$(printf '%-28s %5d s' "Windows dependencies (bg)" "$(( $(date +%s) - DEPS_START ))")")
    if [ "$rc" != 0 ]; then
        echo "the Windows dependency build failed (exit $rc)"
        exit 1
    fi
}

failed=()
configure_preset() {
    step "configure $1"
    cmake --preset "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${FLAG_ARGS[@]}"
}

# The 32-bit configuration builds the shipped modules only: its test programs
# could not run here, and they are the sources the win64 configuration builds
# and runs.
build_command() {
    if [ "$1" = win32 ]; then
        echo cmake --build --preset win32 -j "$JOBS" --target JxLPRSDK KestrelOcx KestrelAPP
    else
        echo cmake --build --preset "$1" -j "$JOBS"
    fi
}

# run_ctest ARGS...: ctest, which fails when it finds no test; under CI also
# when a test was skipped or not run.
run_ctest() {
    local log rc=0
    log=$(mktemp)
    ctest --no-tests=error "$@" 2>&1 | tee "$log" || rc=$?
    if [ "$rc" = 0 ] && [ -n "${KESTREL_NO_SKIP:-}" ] && grep -q "The following tests did not run" "$log"; then
        echo "a test did not run, and under CI a skip is a failure"
        rc=1
    fi
    rm -f "$log"
    return "$rc"
}

test_preset() {
    step "test $1"
    # CTest prints its summary lines ("100% tests passed, ..." and the list of
    # failures) at the end of each run.
    if ! run_ctest --preset "$1" -j "$JOBS" --timeout 900; then
        failed+=("$1")
    fi
}

run_preset() {
    configure_preset "$1"
    step "build $1"
    $(build_command "$1")
    test_preset "$1"
}

for preset in "${NATIVE[@]}"; do
    run_preset "$preset"
done

# The libFuzzer targets (clang) run for a bounded time (FUZZ_SECONDS each,
# 20 by default) with their seed corpora.
if [ -z "${SKIP_FUZZ:-}" ]; then
    step "configure fuzz"
    cmake --preset fuzz -DKESTREL_FUZZ_SECONDS="${FUZZ_SECONDS:-20}" "${FLAG_ARGS[@]}"
    step "build fuzz"
    cmake --build --preset fuzz -j "$JOBS"
    step "test fuzz"
    if ! run_ctest --preset fuzz -j "$JOBS"; then
        failed+=("fuzz")
    fi
fi

wait_for_deps
# The Windows tests under Wine spend much of their time waiting: the second
# Windows configuration's dependencies and build go on meanwhile, in the
# background at a lower priority, and its tests follow.
prev=""
for preset in "${WINDOWS[@]}"; do
    if [ -z "$prev" ]; then
        configure_preset "$preset"
        step "build $preset"
        $(build_command "$preset")
        prev=$preset
        continue
    fi
    finish_stage
    log=$ROOT/build/build-$preset.log
    printf '\n==== dependencies and build of %s: in the background (log: %s) ====\n' "$preset" "$log"
    bg_start=$(date +%s)
    (
        set -e
        nice -n 10 ./scripts/build-deps.sh --arch "$(deps_arch "$preset")" --jobs "$JOBS"
        cmake --preset "$preset" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${FLAG_ARGS[@]}"
        nice -n 10 $(build_command "$preset")
    ) >"$log" 2>&1 &
    BG_PID=$!
    test_preset "$prev"
    step "wait for the $preset build"
    rc=0
    wait "$BG_PID" || rc=$?
    BG_PID=""
    tail -n 20 "$log"
    TIMES+=("$(printf '%-28s %5d s' "deps+build $preset (bg)" "$(( $(date +%s) - bg_start ))")")
    if [ "$rc" != 0 ]; then
        cat "$log"
        echo "the $preset dependencies or build failed (exit $rc)"
        exit 1
    fi
    prev=$preset
done
[ -z "$prev" ] || test_preset "$prev"
finish_stage

if [ ${#failed[@]} -gt 0 ]; then
    echo "tests failed in: ${failed[*]}"
    exit 1
fi
echo "all configurations built and passed their tests"
