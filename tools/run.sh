#!/usr/bin/env bash
# Installs what the program needs, builds it and runs it. Without a webcam
# the program runs on the simulated camera.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target viveduza-property
if [ -z "${VIVEDUZA_CAMERA:-}" ] && ! compgen -G '/dev/video*' >/dev/null; then
  export VIVEDUZA_CAMERA=sim
fi
exec build/bin/viveduza-property
