#!/bin/bash
# Sets up a fresh Debian machine, builds the three configurations and runs
# every test:
#   1. Debian packages (scripts/install-packages.sh);
#   2. FFmpeg and tinyxml2 cross-built for Windows into the dependency cache
#      (scripts/build-deps.sh; reused when present);
#   3. linux  - native build with ASan/UBSan, native tests;
#      win64  - MinGW-w64 x86_64 build, tests under 64-bit Wine;
#      win32  - MinGW-w64 i686 build, static checks of the shipped modules;
#      fuzz   - clang build of the libFuzzer targets, each run briefly.
# Exits non-zero when any step, build or test fails.
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=${JOBS:-$(nproc)}
CONFIGS=${CONFIGS:-"linux win64 win32"}

step() { printf '\n==== %s ====\n' "$*"; }

step "packages"
./scripts/install-packages.sh

step "Windows dependencies"
./scripts/build-deps.sh --arch all

failed=()
for preset in $CONFIGS; do
    step "configure $preset"
    cmake --preset "$preset" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    step "build $preset"
    cmake --build --preset "$preset" -j "$JOBS"
    step "test $preset"
    # CTest prints its summary lines ("100% tests passed, ..." and the list of
    # failures) at the end of each run.
    if ! ctest --preset "$preset" -j "$JOBS" --timeout 900; then
        failed+=("$preset")
    fi
done

# The libFuzzer targets (clang) run for a bounded time with their seed corpora.
if [ -z "${SKIP_FUZZ:-}" ]; then
    step "fuzz"
    cmake --preset fuzz
    cmake --build --preset fuzz -j "$JOBS"
    if ! ctest --preset fuzz -j "$JOBS"; then
        failed+=("fuzz")
    fi
fi

if [ ${#failed[@]} -gt 0 ]; then
    echo "tests failed in: ${failed[*]}"
    exit 1
fi
echo "all configurations built and passed their tests"
