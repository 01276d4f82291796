#!/usr/bin/env bash
# Installs what building and running the program needs (not the test
# tools), builds it and runs it. Without a webcam the program runs on the
# simulated camera.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
# A first configuration leaves the tests and benchmarks out: their
# frameworks come with tools/test.sh, which turns them on in the same folder.
options=()
[ -f build/CMakeCache.txt ] || options=(-DVIVEDUZA_TESTS=OFF -DVIVEDUZA_BENCH=OFF)
cmake -S . -B build -G Ninja "${options[@]}" >/dev/null
cmake --build build -j "${VIVEDUZA_JOBS:-$(nproc)}" --target viveduza-property
if [ -z "${VIVEDUZA_CAMERA:-}" ] && ! compgen -G '/dev/video*' >/dev/null; then
  export VIVEDUZA_CAMERA=sim
fi
exec build/bin/viveduza-property
