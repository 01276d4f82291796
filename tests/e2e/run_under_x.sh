#!/usr/bin/env bash
# Runs one end-to-end test on a private X server: Xvfb on a display of its
# own choosing, openbox as the EWMH window manager and, when asked, a dock
# panel whose strut makes the work area smaller than the screen. The test
# command runs with DISPLAY set; everything started here is stopped on exit.
#
# Usage: run_under_x.sh [options] -- COMMAND [ARGS...]
#   --name NAME            names the screenshots (default: e2e)
#   --artifacts DIR        where screenshots and server logs go (default: ./e2e-artifacts)
#   --screen WxHxD         the screen (default: 1280x800x24)
#   --panel EDGE:PIXELS    start the test panel at top or bottom reserving PIXELS
#   --panel-program PATH   the viveduza-test-panel program
#   --no-wm                run without a window manager
#
# The command sees VIVEDUZA_E2E_ARTIFACTS, VIVEDUZA_E2E_SCREENSHOT (a helper
# taking NAME), VIVEDUZA_E2E_PANEL_EDGE and VIVEDUZA_E2E_PANEL_SIZE.
# Exit status: the command's; 77 (skipped) when there is no Xvfb at all.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
name=e2e
artifacts="$PWD/e2e-artifacts"
screen=1280x800x24
panel=""
panel_program=""
with_wm=1

while [ $# -gt 0 ]; do
  case "$1" in
    --name) name="$2"; shift 2 ;;
    --artifacts) artifacts="$2"; shift 2 ;;
    --screen) screen="$2"; shift 2 ;;
    --panel) panel="$2"; shift 2 ;;
    --panel-program) panel_program="$2"; shift 2 ;;
    --no-wm) with_wm=0; shift ;;
    --) shift; break ;;
    *) echo "run_under_x.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "run_under_x.sh: no command given" >&2; exit 2; }

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "run_under_x.sh: Xvfb is not installed (tools/install-deps.sh installs it); skipping" >&2
  exit 77
fi
for tool in xprop xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "run_under_x.sh: $tool is missing" >&2; exit 1; }
done
if [ "$with_wm" = 1 ] && ! command -v openbox >/dev/null 2>&1; then
  echo "run_under_x.sh: openbox is missing (tools/install-deps.sh installs it)" >&2
  exit 1
fi

if [ -n "$panel" ]; then
  [ -n "$panel_program" ] || { echo "run_under_x.sh: --panel needs --panel-program" >&2; exit 2; }
  [ -x "$panel_program" ] || { echo "run_under_x.sh: no panel program at $panel_program" >&2; exit 1; }
fi

mkdir -p "$artifacts"
work="$(mktemp -d "${TMPDIR:-/tmp}/viveduza-e2e.XXXXXX")"
pids=()

cleanup() {
  local status=$?
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
  done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# Waits for a condition, giving up after about thirty seconds (busy machines
# start openbox slowly).
wait_for() {
  local tries=300
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

# The server picks a free display itself and writes its number to fd 3, so
# tests running side by side never race for one.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset -br \
  3>"$work/display" >"$artifacts/$name-xvfb.log" 2>&1 &
pids+=($!)
display_written() { [ -s "$work/display" ] && grep -q '^[0-9]' "$work/display"; }
if ! wait_for display_written; then
  echo "run_under_x.sh: Xvfb did not start; see $artifacts/$name-xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display" | tr -dc '0-9')"
unset WAYLAND_DISPLAY

if [ "$with_wm" = 1 ]; then
  mkdir -p "$work/config" "$work/cache"
  XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
    openbox --sm-disable >"$artifacts/$name-openbox.log" 2>&1 &
  pids+=($!)
  # openbox puts up its check window before it manages new windows; the work
  # area comes with the rest of its start-up.
  wm_ready() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
      xprop -root _NET_WORKAREA 2>/dev/null | grep -q '='
  }
  if ! wait_for wm_ready; then
    echo "run_under_x.sh: openbox did not take the screen; see $artifacts/$name-openbox.log" >&2
    exit 1
  fi
fi

screen_width="${screen%%x*}"
rest="${screen#*x}"
screen_height="${rest%%x*}"

# The desktop's work area as "x y w h".
work_area() {
  xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= *//p' | tr -d ',' | awk '{print $1, $2, $3, $4}'
}

if [ -n "$panel" ]; then
  edge="${panel%%:*}"
  size="${panel#*:}"
  "$panel_program" --edge "$edge" --size "$size" >"$artifacts/$name-panel.log" 2>&1 &
  pids+=($!)
  if [ "$edge" = top ]; then
    expected="0 $size $screen_width $((screen_height - size))"
  else
    expected="0 0 $screen_width $((screen_height - size))"
  fi
  strut_applied() { [ "$(work_area)" = "$expected" ]; }
  if ! wait_for strut_applied; then
    echo "run_under_x.sh: the work area of $DISPLAY is '$(work_area)', not '$expected'" >&2
    xwininfo -root -tree >"$artifacts/$name-windows.log" 2>&1 || true
    exit 1
  fi
  export VIVEDUZA_E2E_PANEL_EDGE="$edge" VIVEDUZA_E2E_PANEL_SIZE="$size"
fi

export VIVEDUZA_E2E_ARTIFACTS="$artifacts"
export VIVEDUZA_E2E_SCREENSHOT="$here/screenshot.sh"
export VIVEDUZA_E2E_NAME="$name"

status=0
"$@" || status=$?
# A skipped test (77) has no failure to show.
if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
  "$here/screenshot.sh" "$name-failure" || true
fi
exit "$status"
