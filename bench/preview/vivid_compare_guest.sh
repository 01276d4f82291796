#!/bin/sh
# Runs inside the vivid VM (see vivid_compare.sh): for each picture size,
# ROUNDS rounds of the three previews in turns, each streaming the camera
# for a while; prints one line per measurement:
#   SIZE TOOL cpu_ms=... seconds=... xserver_ms=... [shown=... shown_seconds=...]
# cpu_ms is the previewer's own processor time (user + system) over the
# measured seconds, xserver_ms the X server's in the same time.
set -u
export PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin
mkdir -p /tmp /run/user0 && chmod 700 /run/user0
cp "$RIG_XKBCOMP" /usr/bin/xkbcomp
Xvfb :9 -screen 0 2560x1440x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
xvfb=$!
export DISPLAY=:9 FONTCONFIG_FILE=$RIG_FONTCONFIG HOME=/root XDG_RUNTIME_DIR=/run/user0 LANG=C.UTF-8
for i in $(seq 150); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.2; done

warmup=${WARMUP:-3}
measure=${MEASURE:-10}
rounds=${ROUNDS:-3}
ticks() { cut -d' ' -f14,15 "/proc/$1/stat" | awk '{print $1 + $2}'; }  # clock ticks (1/100 s)
ms() { awk -v t="$1" 'BEGIN { printf "%d", t * 10 }'; }

window_of() {  # pid → first visible window
  for i in $(seq 150); do
    w=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return; }
    sleep 0.2
  done
}

# The same stream for every run: a previewer may leave another rate behind.
stream() {  # width height
  v4l2-ctl -d /dev/video0 --set-fmt-video=width=$1,height=$2,pixelformat=YUYV --set-parm=${RATE:-25} >/dev/null
}

# Streams for the warm-up, then counts processor time over the measured
# seconds, and the rate the camera streamed at meanwhile.
count() {  # size tool pid
  sleep "$warmup"
  c0=$(ticks "$3"); x0=$(ticks "$xvfb")
  sleep "$measure"
  c1=$(ticks "$3"); x1=$(ticks "$xvfb")
  rate=$(v4l2-ctl -d /dev/video0 --get-parm | sed -n 's/.*Frames per second: \([0-9.]*\).*/\1/p')
  printf '%s %s cpu_ms=%s seconds=%s xserver_ms=%s fps=%s' "$1" "$2" "$(ms $((c1 - c0)))" "$measure" \
    "$(ms $((x1 - x0)))" "$rate"
}

ours() {  # size w h
  stream "$2" "$3"
  rm -f /tmp/preview-stats
  VIVEDUZA_PREVIEW_STATS=/tmp/preview-stats "$PROGRAM" >/tmp/ours.log 2>&1 &
  p=$!
  main=$(window_of $p)
  xdotool windowmove "$main" 0 0; sleep 1
  xdotool mousemove $((PREVIEW_X)) $((PREVIEW_Y)) sleep 0.3 click 1
  for i in $(seq 100); do
    preview=$(xdotool search --onlyvisible --pid $p | grep -v "^$main\$" | head -1)
    [ -n "$preview" ] && break; sleep 0.1
  done
  # The picture at the camera's own size, as the other two show it.
  xdotool windowsize "$preview" "$2" $(($3 + 40))
  count "$1" ours $p
  eval "$(xdotool getwindowgeometry --shell "$preview")"
  xdotool mousemove $((X + WIDTH - 22)) $((Y + 20)) sleep 0.3 click 1
  for i in $(seq 50); do [ -s /tmp/preview-stats ] && break; sleep 0.1; done
  if [ -s /tmp/preview-stats ]; then
    printf ' %s\n' "$(tail -n1 /tmp/preview-stats)"
  else
    printf ' no-counts main=%s preview=%s at %s,%s %sx%s\n' "$main" "$preview" "$X" "$Y" "$WIDTH" "$HEIGHT"
  fi
  kill $p; wait $p 2>/dev/null
}

qv4l2_run() {  # size
  stream "$width" "$height"
  qv4l2 -d /dev/video0 >/tmp/qv4l2.log 2>&1 &
  p=$!
  win=$(window_of $p)
  sleep 2
  xdotool windowfocus --sync "$win"; sleep 0.5; xdotool key ctrl+v   # Start Capturing
  count "$1" qv4l2 $p; echo
  kill $p; wait $p 2>/dev/null
}

guvcview_run() {  # size
  stream "$width" "$height"
  # guvcview sets a rate of its own: the one the camera has now.
  interval=$(v4l2-ctl -d /dev/video0 --get-parm | sed -n 's/.*Frames per second: [0-9.]* (\([0-9]*\/[0-9]*\)).*/\1/p')
  guvcview -d /dev/video0 -g none -r sdl -a none -F "${interval:-25}" >/tmp/guvcview.log 2>&1 &
  p=$!
  count "$1" guvcview $p; echo
  kill $p; wait $p 2>/dev/null
}

for size in $SIZES; do
  width=${size%x*} height=${size#*x}
  stream "$width" "$height"
  echo "# $size: $(v4l2-ctl -d /dev/video0 --get-parm | grep -i 'frames per second')"
  for r in $(seq "$rounds"); do
    # The order turns each round, so that the machine's state touches all alike.
    case $((r % 3)) in
      1) ours "$size" "$width" "$height"; qv4l2_run "$size"; guvcview_run "$size" ;;
      2) qv4l2_run "$size"; guvcview_run "$size"; ours "$size" "$width" "$height" ;;
      0) guvcview_run "$size"; ours "$size" "$width" "$height"; qv4l2_run "$size" ;;
    esac
  done
done
kill $xvfb
