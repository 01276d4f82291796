#!/usr/bin/env bash
# Installs the Debian packages the project needs.
# Usage: tools/install-deps.sh [--runtime-only | --test]
#   (none)          what building and running the program needs (tools/run.sh)
#   --runtime-only  only what the built program needs to run
#   --test          also what the tests need (tools/test.sh): test
#                   frameworks, clang for the fuzz targets, the X server and
#                   window manager of the end-to-end tests, the desktop-file
#                   validators, systemd-analyze and udevadm for the units and
#                   the udev rule, debootstrap and tesseract for the package test,
#                   v4l2-ctl (v4l-utils), the witness the real-driver tests
#                   compare the camera's controls with
set -euo pipefail

# libturbojpeg0 decodes a camera's MJPEG frames for the preview straight
# into the window's pixels; libv4lconvert0 converts the raw formats the
# program has no converter of its own for (Bayer, 16-bit RGB, the old
# webcam chips' own formats). libsystemd0 tells the keeper (viveduza-ctl
# keep) whose session is active on a camera's seat, and when that changes
# (sd-login), and tells the user's service manager when it is ready.
runtime=(
  libsdl2-2.0-0 libpugixml1v5 libcairo2 libpango-1.0-0 libpangocairo-1.0-0
  libinih1 libx11-6 libxext6 libxfixes3 libglib2.0-0 libudev1
  libturbojpeg0 libv4lconvert0 libsystemd0
  fonts-dejavu-core fonts-wqy-microhei
)
# With what the Debian package is made with (CPack uses dpkg-shlibdeps and
# file). The JSON library is header-only: the command line's JSON output is
# built with it, and the package needs nothing of it at run time.
build=(
  build-essential cmake pkg-config ninja-build dpkg-dev file
  libsdl2-dev libpugixml-dev libcairo2-dev libpango1.0-dev libinih-dev
  libx11-dev libxext-dev libxfixes-dev libglib2.0-dev linux-libc-dev libudev-dev
  nlohmann-json3-dev
  libturbojpeg0-dev libv4l-dev libsystemd-dev
)
test=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xdotool x11-utils openbox imagemagick python3
  desktop-file-utils appstream systemd udev
  debootstrap tesseract-ocr tesseract-ocr-eng tesseract-ocr-chi-sim
  v4l-utils
)

pkgs=("${runtime[@]}")
case "${1:-}" in
  "") pkgs+=("${build[@]}") ;;
  --runtime-only) ;;
  --test) pkgs+=("${build[@]}" "${test[@]}") ;;
  *) echo "usage: tools/install-deps.sh [--runtime-only | --test]" >&2; exit 2 ;;
esac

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
