#!/usr/bin/env bash
# Saves the whole screen of $DISPLAY as $VIVEDUZA_E2E_ARTIFACTS/NAME.png.
# Usage: screenshot.sh NAME
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: screenshot.sh NAME" >&2; exit 2; }
case "$1" in
  */* | .* | "") echo "screenshot.sh: NAME must be a plain file name" >&2; exit 2 ;;
esac
dir="${VIVEDUZA_E2E_ARTIFACTS:-$PWD}"
mkdir -p "$dir"
out="$dir/$1.png"

if command -v import >/dev/null 2>&1; then
  import -window root "$out"
elif command -v xwd >/dev/null 2>&1 && command -v convert >/dev/null 2>&1; then
  xwd -root -silent | convert xwd:- "$out"
else
  echo "screenshot.sh: neither import nor xwd with convert is installed" >&2
  exit 1
fi
echo "$out"
