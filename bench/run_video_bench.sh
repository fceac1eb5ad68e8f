#!/bin/bash
# Builds video_bench without sanitizers (preset "bench", or the build folder
# given as BUILD_DIR) and runs it: the library's CPU time for 60 s of a
# 1920 x 1080 25 fps H.264 stream beside `ffmpeg -rtsp_transport tcp -i URL
# -f null -` on the same camera, then the streams one process keeps at full
# rate and the memory per connection. Arguments go to video_bench
# (--seconds N, --max-streams N, --cpu-only, --streams-only).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build/bench}
if [ "$BUILD_DIR" = build/bench ]; then
    cmake --preset bench >/dev/null
else
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTREL_SANITIZE=OFF -DKESTREL_BENCH=ON >/dev/null
fi
cmake --build "$BUILD_DIR" -j "${JOBS:-4}" --target video_bench
command -v ffmpeg >/dev/null || { echo "ffmpeg is needed (Debian package ffmpeg)" >&2; exit 1; }
# The library writes its log into the working folder: run from the build folder.
cd "$BUILD_DIR"
exec ./bin/video_bench "$@"
