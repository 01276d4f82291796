# The boots of the real-driver checks (run_rig.sh sources this file):
#   rig_case NAME vivid|uvc [RIG OPTIONS...] -- SUITE[:ARG,...]...
# $BIN is the build's bin/ folder, $SRC the source tree; files a suite runs or
# reads must come in with -f.

# Two vivid instances, the first with video output and metadata nodes too.
rig_case vivid vivid -o "n_devs=2 node_types=0x60101,0x1" \
  -f "$BIN/viveduza-camera-info" -f "$SRC/tests/panel/fixtures" -- \
  camera-info:vivid writes panel

# One webcam with a serial longer than a profile holds; the suites that
# replug it come last.
rig_case uvc uvc --serial RIG-0123456789-ABCDEFGHIJKLMNOPQRSTUVWXYZ-0123456789-END \
  -f "$BIN/viveduza-camera-info" -f "$SRC/tests/panel/fixtures" -- \
  camera-info:uvc long-serial writes panel tables unplug

# Two identical cameras with one serial, and one without a serial.
rig_case uvc-ids uvc --cameras 3 --serial TWIN-7,TWIN-7,none -- identity

# Two identical webcams without a serial on two ports; the second is
# unplugged and plugged in again while the panel is open.
rig_case hotplug uvc --cameras 2 --no-serial -f "$SRC/tests/panel/fixtures" -- hotplug
