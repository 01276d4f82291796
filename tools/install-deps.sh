#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Usage: tools/install-deps.sh [--runtime-only]
set -euo pipefail

runtime=(
  libsdl2-2.0-0 libpugixml1v5 libcairo2 libpango-1.0-0 libpangocairo-1.0-0
  libinih1 libx11-6 libxext6 libxfixes3 libglib2.0-0
  fonts-dejavu-core fonts-wqy-microhei
)
build=(
  build-essential cmake pkg-config ninja-build
  libsdl2-dev libpugixml-dev libcairo2-dev libpango1.0-dev libinih-dev
  libx11-dev libxext-dev libxfixes-dev libglib2.0-dev linux-libc-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xdotool x11-utils openbox imagemagick python3
  desktop-file-utils appstream file dpkg-dev
  debootstrap tesseract-ocr tesseract-ocr-eng tesseract-ocr-chi-sim
)

pkgs=("${runtime[@]}")
[ "${1:-}" = "--runtime-only" ] || pkgs+=("${build[@]}")

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
