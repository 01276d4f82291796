# The boots of the real-driver checks (run_rig.sh sources this file):
#   rig_case NAME vivid|uvc [RIG OPTIONS...] -- SUITE[:ARG,...]...
# $BIN is the build's bin/ folder, $BUILD the build, $SRC the source tree,
# $ARTIFACTS a folder for files made for the VM; files a suite runs or reads
# must come in with -f (the same path in the VM).

# Two vivid instances, the first with video output and metadata nodes too.
rig_case vivid vivid -o "n_devs=2 node_types=0x60101,0x1" \
  -f "$BIN/viveduza-camera-info" -f "$SRC/tests/panel/fixtures" -f /usr/bin/v4l2-ctl -- \
  camera-info:vivid writes panel extra-controls:every-type panel-more events

# One webcam with a serial longer than a profile holds and an automatic hue;
# the suites that replug it come after the others, and last the real program
# under an X server in the VM. The X server's keymap is compiled here
# (xkbcomp comes with xvfb) and the points to click come from the shipped
# layouts.
x="$SRC/tests/rig/x"
echo 'xkb_keymap { xkb_keycodes { include "evdev+aliases(qwerty)" };
  xkb_types { include "complete" }; xkb_compat { include "complete" };
  xkb_symbols { include "pc+us+inet(evdev)" }; xkb_geometry { include "pc(pc105)" }; };' |
  xkbcomp -w 0 -xkm - "$ARTIFACTS/keymap.xkm" 2>/dev/null
rig_case uvc uvc --serial RIG-0123456789-ABCDEFGHIJKLMNOPQRSTUVWXYZ-0123456789-END \
  --controls "hue_auto on" -t 150 \
  -f "$BIN/viveduza-camera-info" -f "$SRC/tests/panel/fixtures" -f /usr/bin/v4l2-ctl \
  -f /usr/bin/Xvfb -f /usr/share/X11/xkb/rules/evdev -f /usr/bin/xdotool -f "$x" -f "$ARTIFACTS/keymap.xkm" \
  -f "$BUILD/share/viveduza-property" -f "$BIN/viveduza-property" -f "$BIN/viveduza-test-repaint" \
  -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -f /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf \
  -e "RIG_XKM=$ARTIFACTS/keymap.xkm" -e "RIG_XKBCOMP=$x/xkbcomp" -e "RIG_FONTCONFIG=$x/fonts.conf" \
  -e "RIG_X_POINTS=$(python3 "$x/points.py" "$BUILD")" -- \
  camera-info:uvc long-serial writes panel extra-controls panel-more events tables unplug "program:$BIN/viveduza-property"

# The stream and the preview on one vivid webcam: the camera library's
# stream in this process, then the real program under an X server in the VM.
rig_case vivid-preview vivid -o "n_devs=1 node_types=0x1 num_inputs=1 input_types=0" -t 150 \
  -f /usr/bin/v4l2-ctl \
  -f /usr/bin/Xvfb -f /usr/share/X11/xkb/rules/evdev -f /usr/bin/xdotool -f "$x" -f "$ARTIFACTS/keymap.xkm" \
  -f "$BUILD/share/viveduza-property" -f "$BIN/viveduza-property" \
  -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -f /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf \
  -e "RIG_XKM=$ARTIFACTS/keymap.xkm" -e "RIG_XKBCOMP=$x/xkbcomp" -e "RIG_FONTCONFIG=$x/fonts.conf" \
  -e "RIG_X_POINTS=$(python3 "$x/points.py" "$BUILD")" -- \
  stream "preview:$BIN/viveduza-property"

# Two identical cameras with one serial, and one without a serial.
rig_case uvc-ids uvc --cameras 3 --serial TWIN-7,TWIN-7,none -- identity

# Two identical webcams without a serial on two ports; the second is
# unplugged and plugged in again while the panel is open.
rig_case hotplug uvc --cameras 2 --no-serial -f "$SRC/tests/panel/fixtures" -- hotplug

# Settings that stay: unplugged and plugged in again, the webcam is back at
# its defaults until the keeper puts the last settings back.
rig_case settings-stay uvc --serial SN-RIG-0002 -f "$BIN/viveduza-ctl" -t 180 -- settings-stay

# The keeper against another process (v4l2-ctl): resets put back (timed over
# a few), a single change kept and back after a replug, the command line's
# own writes never undone, a fight given up, no wake-up while idle; and on
# vivid, another program streams while the keeper holds the camera.
rig_case keeper uvc --serial SN-RIG-KEEP -f "$BIN/viveduza-ctl" -f /usr/bin/v4l2-ctl -t 240 -- keeper:3
rig_case keeper-stream vivid -f "$BIN/viveduza-ctl" -f /usr/bin/v4l2-ctl -- keeper-stream
# The real window and the keeper together: the window's Default and a drag
# never undone, another program's reset put back to the window's values.
rig_case window-keeper uvc --serial SN-RIG-WINDOW -t 150 -f "$BIN/viveduza-ctl" -f /usr/bin/v4l2-ctl \
  -f /usr/bin/Xvfb -f /usr/share/X11/xkb/rules/evdev -f /usr/bin/xdotool -f "$x" -f "$ARTIFACTS/keymap.xkm" \
  -f "$BUILD/share/viveduza-property" -f "$BIN/viveduza-property" \
  -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -f /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf \
  -e "RIG_XKM=$ARTIFACTS/keymap.xkm" -e "RIG_XKBCOMP=$x/xkbcomp" -e "RIG_FONTCONFIG=$x/fonts.conf" \
  -e "RIG_X_POINTS=$(python3 "$x/points.py" "$BUILD")" -- "window-keeper:$BIN/viveduza-property"

# The keeper's measurements, on demand (VIVEDUZA_RIG_MEASURE=1 run_rig.sh
# keeper-idle keeper-resets): 60 s idle with two webcams; 20 resets timed.
if [ -n "${VIVEDUZA_RIG_MEASURE:-}" ]; then
  rig_case keeper-idle uvc --cameras 2 -f "$BIN/viveduza-ctl" -t 240 -- keeper-idle:60
  rig_case keeper-resets uvc --serial SN-RIG-KEEP -f "$BIN/viveduza-ctl" -f /usr/bin/v4l2-ctl -t 600 -- keeper:20
fi
