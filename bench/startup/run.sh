#!/usr/bin/env bash
# Start-up to the first drawn frame and peak memory of the program, side by
# side with the bare window (SDL2 without OpenGL, one cairo/pango frame of the
# main window's size), on a private Xvfb display with openbox.
#
# Each program runs N times in each of two kinds of run, all interleaved:
#   plain  wall time from start to exit and peak RSS; the program ends after
#          its first frame (VIVEDUZA_EXIT_AFTER_FIRST_FRAME=1)
#   probe  the same with the first-frame probe preloaded: when the first frame
#          reached the X server and how long the main thread slept before it,
#          measured, not assumed. The camera's settling wait is the longest
#          single sleep; shorter ones (SDL waiting for the window manager)
#          stay part of start-up.
# The program runs on the simulated camera with a private configuration
# folder. This measures and prints; it never fails on a figure.
#
# Usage: bench/startup/run.sh [--build DIR] [--runs N] [--no-wm] [--keep DIR] [--trace]
#   --build DIR  the build folder (default: build)
#   --runs N     runs of each program of each kind (default: 15)
#   --no-wm      no window manager
#   --keep DIR   keep the per-run figures in DIR, and each one's first frame
#   --trace      then run each once more and print where its start-up went
#                (the probe's VIVEDUZA_BENCH_TRACE=1 timeline)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$root/build"
runs=15
with_wm=1
keep=""
trace=0
command_line="$0 $*"
original_args=("$@")

while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --no-wm) with_wm=0; shift ;;
    --keep) keep="$2"; shift 2 ;;
    --trace) trace=1; shift ;;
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
# Everything below runs on a private X server with the window manager, as
# the end-to-end tests do: the same harness starts and stops them.
if [ -z "${VIVEDUZA_E2E_ARTIFACTS:-}" ]; then
  harness=(--name startup-bench --artifacts "${TMPDIR:-/tmp}/viveduza-startup-logs")
  [ "$with_wm" = 1 ] || harness+=(--no-wm)
  exec bash "$root/tests/e2e/run_under_x.sh" "${harness[@]}" -- "$0" "${original_args[@]}"
fi
unset WAYLAND_DISPLAY

work="$(mktemp -d "${TMPDIR:-/tmp}/viveduza-startup.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config"

# The same surroundings for both: a private configuration folder (profiles,
# settings), the simulated camera, English.
export XDG_CONFIG_HOME="$work/config" VIVEDUZA_CAMERA=sim VIVEDUZA_EXIT_AFTER_FIRST_FRAME=1
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset LC_MESSAGES

# One run: appends "wall_us maxrss_kib status cpu_us [first_frame_us slept_us
# longest_sleep_us]".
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
  if [ "$pass" = probe ] && [ "$(tail -n1 "$out" | awk '{print NF}')" -lt 7 ]; then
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

# The four kinds of run interleave, the order turning each round, so that a
# change in the machine's load touches all of them alike.
kinds=("bare plain" "program plain" "bare probe" "program probe")
for ((i = 0; i < runs; i++)); do
  for ((k = 0; k < 4; k++)); do
    read -r name pass <<<"${kinds[(i + k) % 4]}"
    if [ "$name" = bare ]; then run_one bare "$pass" "$bare"; else run_one program "$pass" "$program"; fi
  done
done

if [ -n "$keep" ]; then
  mkdir -p "$keep"
  cp "$work"/{bare,program}.{plain,probe} "$keep"/
  # What was timed, to look at: each one's first frame, from one more run.
  for name in bare program; do
    exe="$bare"
    [ "$name" = bare ] || exe="$program"
    VIVEDUZA_BENCH_SNAPSHOT="$keep/$name-first-frame.bmp" LD_PRELOAD="$probe${LD_PRELOAD:+:$LD_PRELOAD}" \
      "$launch" --timeout 30 --probe "$work/probe.line" -- "$exe" >/dev/null 2>&1 || true
  done
fi

# Median or minimum over the runs in FILE of the awk expression EXPR (in
# microseconds or KiB), divided by DIV, one decimal.
stat() {
  local what="$1" file="$2" expr="$3" div="$4"
  awk "{ print $expr }" "$file" | sort -n | awk -v d="$div" -v w="$what" '
    { v[NR] = $1 }
    END {
      if (NR == 0) { print "nan"; exit }
      if (w == "min") { printf "%.1f", v[1] / d; exit }
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%.1f", m / d
    }'
}
ratio() { awk -v p="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", p / b; else print "nan" }'; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a - b }'; }

# Columns: 1 wall_us, 2 maxrss_kib, 3 status, 4 cpu_us; probe pass also
# 5 first_frame_us, 6 slept_us, 7 longest_sleep_us (the camera wait).
B="$work/bare.plain" P="$work/program.plain" BP="$work/bare.probe" PP="$work/program.probe"
b_med="$(stat median "$B" '$1' 1000)" b_min="$(stat min "$B" '$1' 1000)"
p_med="$(stat median "$P" '$1' 1000)" p_min="$(stat min "$P" '$1' 1000)"
b_rss="$(stat median "$B" '$2' 1024)" p_rss="$(stat median "$P" '$2' 1024)"
b_cpu="$(stat median "$B" '$4' 1000)" p_cpu="$(stat median "$P" '$4' 1000)"
wait_med="$(stat median "$PP" '$7' 1000)" bwait_med="$(stat median "$BP" '$7' 1000)"
other_med="$(stat median "$PP" '$6 - $7' 1000)" bother_med="$(stat median "$BP" '$6 - $7' 1000)"
p_med_nw="$(minus "$p_med" "$wait_med")" p_min_nw="$(minus "$p_min" "$wait_med")"
bf_med="$(stat median "$BP" '$5' 1000)" bf_min="$(stat min "$BP" '$5' 1000)"
pf_med="$(stat median "$PP" '$5' 1000)" pf_min="$(stat min "$PP" '$5' 1000)"
pf_med_nw="$(stat median "$PP" '$5 - $7' 1000)" pf_min_nw="$(stat min "$PP" '$5 - $7' 1000)"
bexit_med="$(stat median "$BP" '$1 - $5' 1000)" pexit_med="$(stat median "$PP" '$1 - $5' 1000)"

cpu="$(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo 2>/dev/null || true)"
echo "command: $command_line"
echo "machine: $(nproc) cores${cpu:+, $cpu}; display $DISPLAY (Xvfb 1280x800x24$([ "$with_wm" = 1 ] && echo ', openbox')); $runs runs of each program of each kind, interleaved"
echo
printf '%-44s %10s %10s %8s\n' "start to exit after the first frame" bare program ratio
printf '%-44s %10s %10s %8s\n' "  median ms (with the camera wait)" "$b_med" "$p_med" "$(ratio "$p_med" "$b_med")"
printf '%-44s %10s %10s %8s\n' "  min ms (with the camera wait)" "$b_min" "$p_min" "$(ratio "$p_min" "$b_min")"
printf '%-44s %10s %10s %8s\n' "  median ms (camera wait subtracted)" "$b_med" "$p_med_nw" "$(ratio "$p_med_nw" "$b_med")"
printf '%-44s %10s %10s %8s\n' "  min ms (camera wait subtracted)" "$b_min" "$p_min_nw" "$(ratio "$p_min_nw" "$b_min")"
printf '%-44s %10s %10s %8s\n' "peak RSS median MiB" "$b_rss" "$p_rss" "$(ratio "$p_rss" "$b_rss")"
printf '%-44s %10s %10s %8s\n' "processor time (user + system) median ms" "$b_cpu" "$p_cpu" "$(ratio "$p_cpu" "$b_cpu")"
echo
printf '%-44s %10s %10s %8s\n' "probe pass" bare program ratio
printf '%-44s %10s %10s %8s\n' "  first frame median ms" "$bf_med" "$pf_med" "$(ratio "$pf_med" "$bf_med")"
printf '%-44s %10s %10s %8s\n' "  first frame min ms" "$bf_min" "$pf_min" "$(ratio "$pf_min" "$bf_min")"
printf '%-44s %10s %10s %8s\n' "  first frame median ms, wait subtracted" "$bf_med" "$pf_med_nw" "$(ratio "$pf_med_nw" "$bf_med")"
printf '%-44s %10s %10s %8s\n' "  first frame min ms, wait subtracted" "$bf_min" "$pf_min_nw" "$(ratio "$pf_min_nw" "$bf_min")"
printf '%-44s %10s %10s\n' "  camera wait (longest sleep), median ms" "$bwait_med" "$wait_med"
printf '%-44s %10s %10s\n' "  other sleeps before it, median ms" "$bother_med" "$other_med"
printf '%-44s %10s %10s\n' "  first frame to exit, median ms" "$bexit_med" "$pexit_med"
echo
echo "The camera wait is the main thread's longest single sleep before the first"
echo "frame, measured per run in the probe pass; the plain pass subtracts its median."
echo "Processor time is the program's own; the X server's work is not in it."

if [ "$trace" = 1 ]; then
  for name in bare program; do
    exe="$bare"
    [ "$name" = bare ] || exe="$program"
    echo
    echo "where the start-up of one run of the $name went (main thread, ms from start):"
    VIVEDUZA_BENCH_TRACE=1 LD_PRELOAD="$probe${LD_PRELOAD:+:$LD_PRELOAD}" \
      "$launch" --timeout 30 --probe "$work/probe.line" -- "$exe" 2>&1 >/dev/null |
      sed -n 's/^trace: //p'
  done
fi
