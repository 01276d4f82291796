#!/usr/bin/env bash
# The preview's processor time per shown frame next to qv4l2's and
# guvcview's, on the same vivid stream in one boot of the kernel rig's vivid
# VM, interleaved. It measures and prints; it never fails on a figure.
#
# Usage: bench/preview/vivid_compare.sh [--build DIR] [--rounds N] [--sizes "640x480 1280x720"]
# Needs root, the kernel rig beside the repository (or $VIVEDUZA_KERNEL_RIG)
# and qv4l2 and guvcview installed on the host (apt-get install qv4l2
# guvcview): they are copied into the VM only for this measurement.
#
# qv4l2 draws through OpenGL, which in the VM is Mesa's software renderer;
# guvcview runs with its SDL window only (-g none -r sdl), the program with
# its main window and the preview, the picture at the camera's own size.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$root/build"
rounds=3
sizes="640x480 1280x720"
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --sizes) sizes="$2"; shift 2 ;;
    *) echo "vivid_compare.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
rig="${VIVEDUZA_KERNEL_RIG:-$root/../shared/kernel-rig}"
[ -d "$rig" ] || rig="$(dirname "$(git -C "$root" rev-parse --path-format=absolute --git-common-dir)")/../shared/kernel-rig"
for tool in qv4l2 guvcview; do
  command -v "$tool" >/dev/null || { echo "vivid_compare.sh: $tool is not installed" >&2; exit 1; }
done
x="$root/tests/rig/x"
keymap="$(mktemp -d)/keymap.xkm"
echo 'xkb_keymap { xkb_keycodes { include "evdev+aliases(qwerty)" };
  xkb_types { include "complete" }; xkb_compat { include "complete" };
  xkb_symbols { include "pc+us+inet(evdev)" }; xkb_geometry { include "pc(pc105)" }; };' |
  xkbcomp -w 0 -xkm - "$keymap" 2>/dev/null
# The Preview button of the main window at (0, 0).
point="$(python3 "$x/points.py" "$build" | tr ' ' '\n' | sed -n 's/^preview_button=//p')"
lib=/usr/lib/x86_64-linux-gnu
out="$build/preview-compare.txt"
echo "command: $0 $*"
echo "machine: $(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo); the VM: 2 vCPUs under TCG"
# Qt, Mesa and guvcview's libraries do not fit an initramfs in the default 1 GiB.
VIVID_MEM="${VIVID_MEM:-2560}" PATH="$PATH:/usr/sbin:/sbin" "$rig/vivid/run-vivid.sh" -o "n_devs=1 node_types=0x1 num_inputs=1 input_types=0" \
  -t $((60 + rounds * 3 * 20 * 2)) \
  -f /usr/bin/v4l2-ctl -f /usr/bin/Xvfb -f /usr/share/X11/xkb/rules/evdev -f /usr/bin/xdotool -f "$x" -f "$keymap" \
  -f "$build/share/viveduza-property" -f "$build/bin/viveduza-property" \
  -f /usr/bin/qv4l2 -f "$lib/qt5/plugins/platforms/libqxcb.so" -f "$lib/qt5/plugins/xcbglintegrations" \
  -f "$lib/libGLX_mesa.so.0" -f "$lib/dri/swrast_dri.so" -f /usr/share/glvnd \
  -f /usr/bin/guvcview \
  -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -f /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf \
  -e "RIG_XKM=$keymap" -e "RIG_XKBCOMP=$x/xkbcomp" -e "RIG_FONTCONFIG=$x/fonts.conf" \
  -e "PROGRAM=$build/bin/viveduza-property" -e "PREVIEW_X=${point%,*}" -e "PREVIEW_Y=${point#*,}" \
  -e "ROUNDS=$rounds" -e "SIZES=$sizes" \
  "$here/vivid_compare_guest.sh" >"$out" 2>/dev/null || true
grep -v '^#' "$out" || true
python3 "$here/summarise.py" <"$out"
