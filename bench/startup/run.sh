#!/usr/bin/env bash
# Start-up to the first drawn frame and peak memory of the program, side by
# side with the bare window (SDL2 without OpenGL, one cairo/pango frame of the
# main window's size), on a private Xvfb display with openbox.
#
# Each program runs N times, the two alternating. Two passes:
#   plain  wall time from start to exit and peak RSS; the program ends after
#          its first frame (VIVEDUZA_EXIT_AFTER_FIRST_FRAME=1)
#   probe  the same with the first-frame probe preloaded: when the first frame
#          reached the X server and how long the main thread slept before it
#          (the camera's settling wait), measured, not assumed
# The program runs on the simulated camera with a private configuration
# folder. This measures and prints; it never fails on a figure.
#
# Usage: bench/startup/run.sh [--build DIR] [--runs N] [--no-wm] [--keep DIR]
#   --build DIR  the build folder (default: build)
#   --runs N     runs of each program in each pass (default: 15)
#   --no-wm      no window manager
#   --keep DIR   keep the per-run figures in DIR
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$root/build"
runs=15
with_wm=1
keep=""
command_line="$0 $*"

while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --no-wm) with_wm=0; shift ;;
    --keep) keep="$2"; shift 2 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

program="$build/bin/viveduza-property"
bare="$build/bin/viveduza-bench-bare-window"
launch="$build/bin/viveduza-bench-launch"
probe="$build/lib/libviveduza_bench_first_frame_probe.so"
for f in "$program" "$bare" "$launch" "$probe" "$build/share/viveduza-property/UI"; do
  [ -e "$f" ] || { echo "run.sh: $f is missing; build the benchmarks into $build first" >&2; exit 1; }
done
for tool in Xvfb xprop; do
  command -v "$tool" >/dev/null 2>&1 || { echo "run.sh: $tool is missing (tools/install-deps.sh)" >&2; exit 1; }
done
[ "$with_wm" = 0 ] || command -v openbox >/dev/null 2>&1 ||
  { echo "run.sh: openbox is missing (tools/install-deps.sh)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/viveduza-startup.XXXXXX")"
pids=()
cleanup() {
  local status=$? i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do wait "${pids[i]}" 2>/dev/null || true; done
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

wait_for() {
  local tries=300
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

# The server picks a free display itself, so runs side by side never race.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset -br \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
display_written() { [ -s "$work/display" ] && grep -q '^[0-9]' "$work/display"; }
wait_for display_written || { cat "$work/xvfb.log" >&2; echo "run.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display" | tr -dc '0-9')"
unset WAYLAND_DISPLAY

mkdir -p "$work/config" "$work/wm-config"
if [ "$with_wm" = 1 ]; then
  XDG_CONFIG_HOME="$work/wm-config" openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  wm_ready() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
      xprop -root _NET_WORKAREA 2>/dev/null | grep -q '='
  }
  wait_for wm_ready || { echo "run.sh: openbox did not take the screen" >&2; exit 1; }
fi

# The same surroundings for both: a private configuration folder (profiles,
# settings), the simulated camera, English.
export XDG_CONFIG_HOME="$work/config" VIVEDUZA_CAMERA=sim VIVEDUZA_EXIT_AFTER_FIRST_FRAME=1
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset LC_MESSAGES

# One run: appends "wall_us maxrss_kib status [first_frame_us slept_us]".
run_one() {
  local name="$1" pass="$2" exe="$3"
  local out="$work/$name.$pass"
  if [ "$pass" = probe ]; then
    LD_PRELOAD="$probe${LD_PRELOAD:+:$LD_PRELOAD}" \
      "$launch" --timeout 30 --probe "$work/probe.line" -- "$exe" >>"$out" 2>>"$work/$name.stderr"
  else
    "$launch" --timeout 30 -- "$exe" >>"$out" 2>>"$work/$name.stderr"
  fi
  local status
  status="$(tail -n1 "$out" | awk '{print $3}')"
  if [ "$status" != 0 ]; then
    echo "run.sh: $exe ended with status $status (137: killed, no first frame within 30 s)" >&2
    tail -n 20 "$work/$name.stderr" >&2 || true
    exit 1
  fi
  if [ "$pass" = probe ] && [ "$(tail -n1 "$out" | awk '{print NF}')" -lt 5 ]; then
    echo "run.sh: $exe drew no frame the probe saw" >&2
    exit 1
  fi
}

# Warm the page cache and the font caches; not counted.
for pass in plain probe; do
  run_one bare "$pass" "$bare"
  run_one program "$pass" "$program"
  rm -f "$work/bare.$pass" "$work/program.$pass"
done

for pass in plain probe; do
  for ((i = 1; i <= runs; i++)); do
    if ((i % 2)); then
      run_one bare "$pass" "$bare"
      run_one program "$pass" "$program"
    else
      run_one program "$pass" "$program"
      run_one bare "$pass" "$bare"
    fi
  done
done

if [ -n "$keep" ]; then
  mkdir -p "$keep"
  cp "$work"/{bare,program}.{plain,probe} "$keep"/
fi

# Median and minimum of column COL (microseconds or KiB) scaled by DIV.
stat() {
  local file="$1" col="$2" div="$3" what="$4"
  awk -v c="$col" '{print $c}' "$file" | sort -n | awk -v d="$div" -v w="$what" '
    { v[NR] = $1 }
    END {
      if (NR == 0) { print "nan"; exit }
      if (w == "min") { printf "%.1f", v[1] / d; exit }
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%.1f", m / d
    }'
}
# Column A minus column B, per run, into a one-column file.
difference() { awk -v a="$2" -v b="$3" '{print $a - $b}' "$1"; }
ratio() { awk -v p="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", p / b; else print "nan" }'; }

difference "$work/program.probe" 4 5 >"$work/program.frame-nowait"
difference "$work/bare.probe" 4 5 >"$work/bare.frame-nowait"

b_med="$(stat "$work/bare.plain" 1 1000 median)"
b_min="$(stat "$work/bare.plain" 1 1000 min)"
b_rss="$(stat "$work/bare.plain" 2 1024 median)"
p_med="$(stat "$work/program.plain" 1 1000 median)"
p_min="$(stat "$work/program.plain" 1 1000 min)"
p_rss="$(stat "$work/program.plain" 2 1024 median)"
wait_med="$(stat "$work/program.probe" 5 1000 median)"
wait_min="$(stat "$work/program.probe" 5 1000 min)"
bwait_med="$(stat "$work/bare.probe" 5 1000 median)"
p_med_nw="$(awk -v a="$p_med" -v w="$wait_med" 'BEGIN { printf "%.1f", a - w }')"
p_min_nw="$(awk -v a="$p_min" -v w="$wait_min" 'BEGIN { printf "%.1f", a - w }')"
bf_med="$(stat "$work/bare.probe" 4 1000 median)"
bf_min="$(stat "$work/bare.probe" 4 1000 min)"
pf_med="$(stat "$work/program.probe" 4 1000 median)"
pf_min="$(stat "$work/program.probe" 4 1000 min)"
pf_med_nw="$(stat "$work/program.frame-nowait" 1 1000 median)"
pf_min_nw="$(stat "$work/program.frame-nowait" 1 1000 min)"
bexit_med="$(awk '{print $1 - $4}' "$work/bare.probe" | sort -n | awk '{v[NR]=$1} END {m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "%.1f", m/1000}')"
pexit_med="$(awk '{print $1 - $4}' "$work/program.probe" | sort -n | awk '{v[NR]=$1} END {m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "%.1f", m/1000}')"

cpu="$(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo 2>/dev/null || true)"
echo "command: $command_line"
echo "machine: $(nproc) cores${cpu:+, $cpu}; display $DISPLAY (Xvfb 1280x800x24$([ "$with_wm" = 1 ] && echo ', openbox')); $runs runs each per pass, alternating"
echo
printf '%-44s %10s %10s %8s\n' "start to exit after the first frame" bare program ratio
printf '%-44s %10s %10s %8s\n' "  median ms (with the camera wait)" "$b_med" "$p_med" "$(ratio "$p_med" "$b_med")"
printf '%-44s %10s %10s %8s\n' "  min ms (with the camera wait)" "$b_min" "$p_min" "$(ratio "$p_min" "$b_min")"
printf '%-44s %10s %10s %8s\n' "  median ms (camera wait subtracted)" "$b_med" "$p_med_nw" "$(ratio "$p_med_nw" "$b_med")"
printf '%-44s %10s %10s %8s\n' "  min ms (camera wait subtracted)" "$b_min" "$p_min_nw" "$(ratio "$p_min_nw" "$b_min")"
printf '%-44s %10s %10s %8s\n' "peak RSS median MiB" "$b_rss" "$p_rss" "$(ratio "$p_rss" "$b_rss")"
echo
printf '%-44s %10s %10s %8s\n' "probe pass" bare program ratio
printf '%-44s %10s %10s %8s\n' "  first frame median ms" "$bf_med" "$pf_med" "$(ratio "$pf_med" "$bf_med")"
printf '%-44s %10s %10s %8s\n' "  first frame min ms" "$bf_min" "$pf_min" "$(ratio "$pf_min" "$bf_min")"
printf '%-44s %10s %10s %8s\n' "  first frame median ms, wait subtracted" "$bf_med" "$pf_med_nw" "$(ratio "$pf_med_nw" "$bf_med")"
printf '%-44s %10s %10s %8s\n' "  first frame min ms, wait subtracted" "$bf_min" "$pf_min_nw" "$(ratio "$pf_min_nw" "$bf_min")"
printf '%-44s %10s %10s\n' "  main thread asleep before it, median ms" "$bwait_med" "$wait_med"
printf '%-44s %10s %10s\n' "  first frame to exit, median ms" "$bexit_med" "$pexit_med"
echo
echo "The camera wait is the main thread's time in nanosleep before the first"
echo "frame, measured per run in the probe pass; the plain pass subtracts its median."
