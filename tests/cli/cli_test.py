#!/usr/bin/env python3
"""The command line on simulated cameras: each option and command, and each
failure with its exit status and message, as a table of cases. Every case
starts from the same cameras and an empty configuration folder; the
simulated cameras keep their state in a file between the commands of a
case, as a real camera does between two runs."""
import argparse
import fcntl
import json
import os
import queue
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

PROGRAM = None
NOBODY = 65534
CAMERAS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cameras.txt")
HD = r"\\?\usb#vid_1b3f&pid_2247&mi_00#SN-1"
SECOND = r"\\?\usb#vid_046d&pid_0825&mi_00#B2"


class Session:
    def __init__(self, folder):
        self.folder = folder
        self.state = os.path.join(folder, "cameras.state")
        shutil.copy(CAMERAS, self.state)
        self.config = os.path.join(folder, "config")
        self.product = os.path.join(self.config, "Corvane", "VIveduza Property", "1.0")

    def command(self, args, ordinary):
        """The command line and environment of a run; `ordinary`: as an ordinary
        user, for whom file modes count (nobody, owning the folder, when the
        tests run as root)."""
        env = dict(os.environ, VIVEDUZA_CAMERA="sim:" + self.state, VIVEDUZA_SIM_STATE=self.state,
                   XDG_CONFIG_HOME=self.config, LC_ALL="C.UTF-8")
        env.pop("DISPLAY", None)  # no window may open, so no display is needed
        prefix = []
        if ordinary and os.geteuid() == 0:
            for root, folders, files in os.walk(self.folder):
                for name in [root] + [os.path.join(root, n) for n in folders + files]:
                    os.lchown(name, NOBODY, NOBODY)
            prefix = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]
        return prefix + [PROGRAM, *args], env

    def run(self, *args, ordinary=False):
        command, env = self.command(args, ordinary)
        done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout, done.stderr

    def start(self, *args):
        command, env = self.command(args, False)
        return subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def edit(self, change):
        """Another program changes the cameras: the description file is
        replaced with `change` applied to its lines."""
        with open(self.state, encoding="utf-8") as f:
            lines = f.read().split("\n")
        lines = change(lines)
        with open(self.state + ".new", "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        os.rename(self.state + ".new", self.state)

    def ok(self, *args):
        status, out, err = self.run(*args)
        if status != 0:
            raise AssertionError(f"{args}: status {status}\n{out}{err}")
        return out

    def memory(self):
        path = os.path.join(self.product, "Cameras.ini")
        if not os.path.exists(path):
            return ""
        with open(path, encoding="utf-8") as f:
            return f.read()

    def lose(self, prop, value, node="video0"):
        """The camera of `node` holds `value` for `prop` without this program
        having set it, as after a replug or another program's write."""
        with open(self.state, encoding="utf-8") as f:
            blocks = f.read().split("\ndevice\n")
        for i, block in enumerate(blocks):
            if not re.search(r"^display .*\\" + node + r"$", block, re.M):
                continue
            line = re.search(r"^property " + prop + r" .*$", block, re.M).group(0)
            changed = re.sub(r" value -?\d+", "", line) + " value " + str(value)
            blocks[i] = block.replace(line, changed)
        with open(self.state, "w", encoding="utf-8") as f:
            f.write("\ndevice\n".join(blocks))

    def block(self, name):
        """Puts a non-empty folder where the file `name` belongs, so it cannot be written."""
        os.makedirs(os.path.join(self.product, name, "x"), exist_ok=True)

    def put(self, name, data):
        """Writes `data` (bytes) to the file `name` of the product folder."""
        os.makedirs(self.product, exist_ok=True)
        with open(os.path.join(self.product, name), "wb") as f:
            f.write(data)

    def kept(self, name):
        """The bytes of each copy of `name` kept aside as damaged."""
        copies = []
        for entry in sorted(os.listdir(self.product)):
            if entry.startswith(name + ".damaged-"):
                with open(os.path.join(self.product, entry), "rb") as f:
                    copies.append(f.read())
        return copies


def profile_file(text):
    return b"\xff\xfe" + text.encode("utf-16-le")


RANDOM = random.Random(22).randbytes(16 * 1024)
# What a profile file may be found as, besides the program's own.
DAMAGED = [
    ("not well-formed", profile_file("<FakeRootNode><WebCamSettingProfile DevVidPid=")),
    ("binary", RANDOM[:3000]),
    ("truncated", profile_file("<?xml version=\"1.0\"?><FakeRootNode><WebCamSettingProfile ProfileName=\"A\"/>")[:61]),
    ("too large", profile_file("<FakeRootNode>" + " " * (9 << 20) + "</FakeRootNode>")),
    ("nested too deep", profile_file("<FakeRootNode>" + "<a>" * 4000 + "</a>" * 4000 + "</FakeRootNode>")),
]
DAMAGED_NOTE = (r"^viveduza-ctl: cannot read .*/WebCamSetting.xml: it is damaged; the next save keeps it aside "
                r"beside it \(.*/WebCamSetting.xml.damaged-TIME\) and starts a new one\n$")


def setup_profiles(s):
    s.ok("set", "brightness", "-20")
    s.ok("save", "Evening")
    s.ok("set", "brightness", "30")
    s.ok("save", "Office")


def setup_lost(s):
    """Settings set, then lost by the camera."""
    setup_profiles(s)
    s.lose("VideoProcAmp_Brightness", 0)


def setup_remembered_only(s):
    """A profile remembered from before there were last settings."""
    setup_profiles(s)
    os.remove(os.path.join(s.product, "LastSettings.ini"))
    s.lose("VideoProcAmp_Brightness", 0)


# name, setup, arguments, status, stdout pattern, stderr pattern
CASES = [
    ("help", None, ["--help"], 0, r"Usage: viveduza-ctl .*Exit status:", r"^$"),
    ("help short", None, ["-h"], 0, r"Usage:", r"^$"),
    ("version", None, ["--version"], 0, r"^viveduza-ctl \d+\.\d+\.\d+\.\d+\n$", r"^$"),
    ("version short", None, ["-V"], 0, r"^viveduza-ctl \d", r"^$"),
    ("no command", None, [], 2, r"^$", r"no command given.*--help"),
    ("unknown command", None, ["frobnicate"], 2, r"^$", r'unknown command "frobnicate"'),
    ("unknown option", None, ["--frob", "cameras"], 2, r"^$", r'unknown option "--frob"'),
    ("camera option without value", None, ["cameras", "--camera"], 2, r"^$", r"--camera needs a device id or node"),
    ("too many arguments", None, ["show", "brightness", "hue"], 2, r"^$", r"wrong number of arguments for show"),
    ("restore flags elsewhere", None, ["--all", "profiles"], 2, r"^$", r"--all belongs to show and restore"),
    ("if-enabled elsewhere", None, ["--if-enabled", "show"], 2, r"^$", r"--if-enabled belongs to restore"),
    ("cameras", None, ["cameras"], 0,
     r"^  - .*Corvane Virtual Camera Driver  \(virtual\)\n\* /dev/video0  " + re.escape(HD) +
     r"  HD USB Camera\n  /dev/video2  " + re.escape(SECOND) + r"  Second Camera\n  /dev/video4 .* Locked Camera\n"
     r"  /dev/video6 .* Stubborn Camera\n$",
     r"^$"),
    ("show", None, ["show"], 0,
     r"camera \"HD USB Camera\" \(/dev/video0\)  " + re.escape(HD) + r"\n"
     r"property +min +max +step +default  modes +value  mode\n"
     r"brightness +-64 +64 +1 +0  manual +10  manual\n"
     r"(.|\n)*whitebalance +2800 +6500 +10 +4600  auto,manual +4600  auto\n"
     r"(.|\n)*exposure +3 +2047 +1 +250  auto +250  auto\n"
     r"(.|\n)*iris +not supported\nmirror +off\n$", r"^$"),
    ("show one property", None, ["show", "Focus"], 0, r"\nfocus +0 +250 +5 +0  auto,manual +0  manual\n$", r"^$"),
    ("show mirror", None, ["show", "mirror"], 0, r"\nmirror +off\n$", r"^$"),
    ("show unsupported", None, ["show", "iris"], 5, r"iris +not supported", r"iris: not supported by camera \"HD USB Camera\""),
    ("show unknown property", None, ["show", "colour"], 2, r"^$",
     r'unknown property or control "colour" of camera "HD USB Camera" \(/dev/video0\); viveduza-ctl show --all lists them'),
    ("show all", None, ["show", "--all"], 0,
     r"\nmirror +off\n\ncontrol +type +min +max +step +default  value\n"
     r"power_line_frequency +menu +0 +2 +- +1  1 \(50 Hz\)\n    0: Disabled\n    1: 50 Hz\n    2: 60 Hz\n"
     r"exposure_dynamic_framerate +bool +0 +1 +- +0  off\n"
     r"integer_menu +intmenu +1 +4 +- +2  2 \(5\)\n    1: 2\n    2: 5\n    4: 13\n"
     r"led1_frequency +int +0 +255 +5 +100  100\n"
     r"reset_pan_tilt +button +- +- +- +-  press\n"
     r"sensor_temperature +int +0 +255 +1 +7  7  read-only\n$", r"^$"),
    ("show one control", None, ["show", "Power_Line_Frequency"], 0,
     r"^camera .*\ncontrol +type .*\npower_line_frequency +menu +0 +2 +- +1  1 \(50 Hz\)\n    0: Disabled\n", r"^$"),
    ("show all of a camera without other controls", None, ["-c", "video2", "show", "--all"], 0,
     r"\nmirror +not supported\n\nno other controls\n$", r"^$"),
    ("show a type that is not shown", None, ["show", "timestamp"], 2, r"^$", r'unknown property or control "timestamp"'),
    ("set menu item by name", None, ["set", "power_line_frequency", "60 hz"], 0, r"^$", r"^$"),
    ("set menu item by index", None, ["set", "power_line_frequency", "0"], 0, r"^$", r"^$"),
    ("set unknown menu item", None, ["set", "power_line_frequency", "100 Hz"], 6, r"^$",
     r'power_line_frequency: "100 Hz" is no item of it; the camera offers 0 "Disabled", 1 "50 Hz", 2 "60 Hz"'),
    ("set integer menu by index", None, ["set", "integer_menu", "4"], 0, r"^$", r"^$"),
    ("set integer menu index not listed", None, ["set", "integer_menu", "3"], 6, r"^$",
     r'integer_menu: "3" is no item of it; the camera offers 1 2, 2 5, 4 13'),
    ("set switch on", None, ["set", "exposure_dynamic_framerate", "on"], 0, r"^$", r"^$"),
    ("set switch bad word", None, ["set", "exposure_dynamic_framerate", "yes"], 2, r"^$",
     r"exposure_dynamic_framerate takes on or off"),
    ("set control out of range", None, ["set", "led1_frequency", "256"], 6, r"^$",
     r"led1_frequency: 256 is out of range; the camera allows 0 to 255 in steps of 5"),
    ("set control not a number", None, ["set", "led1_frequency", "bright"], 2, r"^$",
     r'led1_frequency takes a whole number, not "bright"'),
    ("press a button", None, ["set", "reset_pan_tilt", "press"], 0, r"^$", r"^$"),
    ("a button takes press", None, ["set", "reset_pan_tilt", "1"], 2, r"^$", r"reset_pan_tilt is a button: it takes press"),
    ("set read-only control", None, ["set", "sensor_temperature", "1"], 5, r"^$",
     r'sensor_temperature: camera "HD USB Camera" \(/dev/video0\) only shows it'),
    ("camera by node", None, ["--camera", "/dev/video2", "show", "brightness"], 0, r"Second Camera(.|\n)*brightness +0 +255 +1 +128", r"^$"),
    ("camera by short node", None, ["-c", "video2", "show", "brightness"], 0, r"Second Camera", r"^$"),
    ("camera by id in other case", None, ["--camera=" + SECOND.upper(), "show", "brightness"], 0, r"Second Camera", r"^$"),
    ("no such camera", None, ["--camera", "/dev/video9", "show"], 3, r"^$", r'no camera "/dev/video9"; viveduza-ctl cameras lists them'),
    ("camera cannot be opened", None, ["--camera", "/dev/video4", "show"], 7, r"^$",
     r'camera "Locked Camera" \(/dev/video4\) cannot be opened: it is busy, gone or not yours to use'),
    ("set value", None, ["set", "brightness", "42"], 0, r"^$", r"^$"),
    ("set negative value", None, ["set", "brightness", "-64"], 0, r"^$", r"^$"),
    ("set out of range", None, ["set", "brightness", "65"], 6, r"^$",
     r"brightness: 65 is out of range; the camera allows -64 to 64 in steps of 1"),
    ("set not a number", None, ["set", "brightness", "ten"], 2, r"^$", r'brightness takes a whole number or auto, not "ten"'),
    ("set unknown property", None, ["set", "colour", "1"], 2, r"^$", r'unknown property or control "colour"'),
    ("set unsupported", None, ["set", "iris", "200"], 5, r"^$", r"iris: not supported by camera"),
    ("set auto", None, ["set", "focus", "auto"], 0, r"^$", r"^$"),
    ("set auto without automatic mode", None, ["set", "brightness", "auto"], 5, r"^$", r"brightness: camera .* has no automatic mode for it"),
    ("set manual on automatic only", None, ["set", "exposure", "100"], 5, r"^$", r"exposure: camera .* sets it automatically only"),
    ("set refused by camera", None, ["-c", "video6", "set", "gain", "5"], 1, r"^$", r"gain: camera \"Stubborn Camera\" \(/dev/video6\) refused the write"),
    ("apply refused by camera", lambda s: s.ok("-c", "video6", "save", "Day"), ["-c", "video6", "apply", "Day"], 1, r"^$",
     r"^viveduza-ctl: gain: camera \"Stubborn Camera\" \(/dev/video6\) refused the write \(status -\d+\)\n$"),
    ("set mirror", None, ["set", "mirror", "on"], 0, r"^$", r"^$"),
    ("set mirror bad word", None, ["set", "mirror", "yes"], 2, r"^$", r"mirror takes on or off"),
    ("set mirror unsupported", None, ["-c", "video2", "set", "mirror", "on"], 5, r"^$", r"mirror: not supported by camera \"Second Camera\""),
    ("profiles none", None, ["profiles"], 0, r"^$", r"^$"),
    ("profiles", setup_profiles, ["profiles"], 0, r"^  Evening\n\* Office\n$", r"^$"),
    ("profiles of another camera", setup_profiles, ["-c", "video2", "profiles"], 0, r"^$", r"^$"),
    ("apply", setup_profiles, ["apply", "evening"], 0, r"^$", r"^$"),
    ("apply no such profile", setup_profiles, ["apply", "Night"], 4, r"^$", r'no profile "Night" for camera "HD USB Camera"'),
    ("apply on a camera without it", setup_profiles, ["-c", "video2", "apply", "Evening"], 4, r"^$", r'no profile "Evening" for camera "Second Camera"'),
    ("save", None, ["save", "Evening"], 0, r"^$", r"^$"),
    ("save empty name", None, ["save", "   "], 2, r"^$", r"a profile name must not be empty"),
    ("save name too long", None, ["save", "x" * 260], 2, r"^$", r"a profile name has at most 259 characters"),
    ("save profile file not writable", lambda s: s.block("WebCamSetting.xml"), ["save", "Evening"], 8, r"^$",
     r"cannot write .*/Corvane/VIveduza Property/1.0/WebCamSetting.xml: something that is not a file stands in its place"),
    ("save memory not writable", lambda s: s.block("Cameras.ini"), ["save", "Evening"], 8, r"^$", r"cannot write .*/Cameras.ini"),
    ("delete", setup_profiles, ["delete", "Office"], 0, r"^$", r"^$"),
    ("delete no such profile", setup_profiles, ["delete", "Night"], 4, r"^$", r'no profile "Night"'),
    ("restore nothing set", None, ["restore"], 0,
     r'^nothing set and no profile remembered for camera "HD USB Camera" \(/dev/video0\)\n$', r"^$"),
    ("restore a remembered profile no longer stored", lambda s: (setup_remembered_only(s), os.remove(os.path.join(s.product, "WebCamSetting.xml"))),
     ["restore"], 4, r"^$", r'the remembered profile "Office" of camera "HD USB Camera" \(/dev/video0\) is no longer stored'),
    ("restore as last set", setup_profiles, ["restore"], 0, r'^camera "HD USB Camera" \(/dev/video0\) is as last set\n$', r"^$"),
    ("restore", setup_lost, ["restore"], 0,
     r'^applied the last settings to camera "HD USB Camera" \(/dev/video0\): brightness=30\n$', r"^$"),
    ("restore all", setup_lost, ["restore", "--all"], 0,
     r'^applied the last settings to camera "HD USB Camera" \(/dev/video0\): brightness=30\n$', r"^$"),
    ("restore a remembered profile", setup_remembered_only, ["restore"], 0,
     r'^applied the last settings to camera "HD USB Camera" \(/dev/video0\): brightness=30\n$', r"^$"),
    ("restore refused by camera", lambda s: (s.ok("-c", "video6", "save", "Day"), s.lose("VideoProcAmp_Gain", 5, "video6")),
     ["-c", "video6", "restore"], 1, r"^$",
     r'^viveduza-ctl: camera "Stubborn Camera" \(/dev/video6\) refused gain\n$'),
    ("restore last settings not writable", lambda s: s.block("LastSettings.ini"), ["set", "brightness", "3"], 8, r"^$",
     r"cannot write .*/LastSettings.ini"),
    ("restore no such camera", None, ["-c", "video9", "restore", "--if-enabled"], 3, r"^$", r'no camera "video9"'),
    ("auto-restore shown", None, ["auto-restore"], 0, r"^on\n$", r"^$"),
    ("auto-restore off", None, ["auto-restore", "off"], 0, r"^$", r"^$"),
    ("auto-restore bad word", None, ["auto-restore", "maybe"], 2, r"^$", r"auto-restore takes on or off"),
    ("auto-restore not writable", lambda s: s.block("Cameras.ini"), ["auto-restore", "off"], 8, r"^$", r"cannot write .*/Cameras.ini"),
    ("keep shown", None, ["keep", "status"], 0, r"^on\n$", r"^$"),
    ("keep off", lambda s: s.ok("keep", "off"), ["keep", "status"], 0, r"^off\n$", r"^$"),
    ("keep on again", lambda s: (s.ok("keep", "off"), s.ok("keep", "on")), ["keep", "status"], 0, r"^on\n$", r"^$"),
    ("keep bad word", None, ["keep", "maybe"], 2, r"^$", r"keep takes on, off or status"),
    ("keep not writable", lambda s: s.block("Cameras.ini"), ["keep", "off"], 8, r"^$", r"cannot write .*/Cameras.ini"),
    ("profile name after --", None, ["save", "--", "-dash"], 0, r"^$", r"^$"),
    ("save a stored name", lambda s: s.ok("save", "Evening"), ["save", "EVENING"], 9, r"^$",
     r'camera "HD USB Camera" \(/dev/video0\) has a profile "EVENING" already; viveduza-ctl save --replace EVENING replaces it'),
    ("save --replace", lambda s: s.ok("save", "Evening"), ["save", "--replace", "Evening"], 0, r"^$", r"^$"),
    ("replace elsewhere", None, ["--replace", "show"], 2, r"^$", r"--replace belongs to save"),
    ("save a name with a line break", None, ["save", "two\nlines"], 2, r"^$",
     r"a profile name must not hold control characters such as a line break or a tab"),
    ("save a name with a tab", None, ["save", "a\tb"], 2, r"^$", r"must not hold control characters"),
    ("empty camera", None, ["--camera", "", "set", "brightness", "1"], 2, r"^$", r"--camera needs a device id or node"),
    ("empty camera after =", None, ["--camera=", "show"], 2, r"^$", r"--camera needs a device id or node"),
    ("wait without seconds", None, ["save", "A", "--wait"], 2, r"^$", r"--wait needs a number of seconds"),
    ("wait not a number", None, ["--wait", "soon", "save", "A"], 2, r"^$", r'--wait takes a number of seconds from 0 to 3600, not "soon"'),
    ("value between steps", None, ["set", "focus", "52"], 0, r"^$",
     r"^viveduza-ctl: focus: 52 lies between the camera's steps; set to 50 \(the camera allows 0 to 250 in steps of 5\)\n$"),
    ("value between steps, nearer the next", None, ["set", "focus", "53"], 0, r"^$", r"set to 55 "),
    ("value on a step", None, ["set", "focus", "55"], 0, r"^$", r"^$"),
    ("profiles of a folder in the file's place", lambda s: s.block("WebCamSetting.xml"), ["profiles"], 0, r"^$",
     r"cannot read .*/WebCamSetting.xml: something that is not a file stands in its place; saving fails until it is moved away"),
    ("profiles of a link to another file",
     lambda s: (os.makedirs(s.product), os.symlink("/etc/passwd", os.path.join(s.product, "WebCamSetting.xml"))),
     ["profiles"], 0, r"^$", DAMAGED_NOTE),
] + [("profiles of a file " + title, lambda s, data=data: s.put("WebCamSetting.xml", data), ["profiles"], 0, r"^$",
      DAMAGED_NOTE) for title, data in DAMAGED] + [
    ("apply on a damaged file", lambda s: s.put("WebCamSetting.xml", RANDOM[:100]), ["apply", "A"], 4, r"^$",
     r"it is damaged(.|\n)*no profile \"A\""),
]


class CommandLineTable(unittest.TestCase):
    def test_cases(self):
        for name, setup, args, status, out_pattern, err_pattern in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                s = Session(folder)
                if setup:
                    setup(s)
                got_status, out, err = s.run(*args)
                detail = f"\nargs {args}\nstdout:\n{out}\nstderr:\n{err}"
                self.assertEqual(got_status, status, detail)
                self.assertRegex(out, re.compile(out_pattern, re.S) if "Exit" in out_pattern else out_pattern, detail)
                self.assertRegex(err, err_pattern, detail)
                if status != 0:
                    self.assertTrue(err.startswith("viveduza-ctl: "), detail)


class CommandLineEffects(unittest.TestCase):
    """What the commands leave on the camera and in the files."""

    def setUp(self):
        self._folder = tempfile.TemporaryDirectory()
        self.s = Session(self._folder.name)

    def tearDown(self):
        self._folder.cleanup()

    def value(self, prop, camera="video0"):
        shown = json.loads(self.s.ok("--json", "-c", camera, "show", prop))
        row = shown["properties"][0]
        return row["value"], row["mode"]

    def test_set_reaches_the_camera_and_auto_switches_the_mode(self):
        self.s.ok("set", "brightness", "-7")
        self.assertEqual(self.value("brightness"), (-7, "manual"))
        self.s.ok("set", "focus", "auto")
        self.assertEqual(self.value("focus"), (0, "auto"))
        # Between two steps the nearer one, as the window's slider gives it.
        self.s.ok("set", "focus", "52")
        self.assertEqual(self.value("focus"), (50, "manual"))
        self.s.ok("set", "whitebalance", "3000")
        self.assertEqual(self.value("whitebalance"), (3000, "manual"))
        self.s.ok("set", "mirror", "on")
        self.assertTrue(json.loads(self.s.ok("--json", "show", "mirror"))["mirror"]["on"])

    def test_a_profile_saved_then_applied_brings_the_settings_back(self):
        self.s.ok("set", "brightness", "-20")
        self.s.ok("set", "whitebalance", "3000")
        self.s.ok("set", "mirror", "on")
        self.s.ok("save", "Evening")
        self.s.ok("set", "brightness", "50")
        self.s.ok("set", "whitebalance", "auto")
        self.s.ok("set", "mirror", "off")
        self.s.ok("apply", "Evening")
        self.assertEqual(self.value("brightness"), (-20, "manual"))
        self.assertEqual(self.value("whitebalance"), (3000, "manual"))
        self.assertTrue(json.loads(self.s.ok("--json", "show", "mirror"))["mirror"]["on"])

    def test_the_last_profile_chosen_or_saved_is_remembered_and_deleting_it_forgets_it(self):
        self.s.ok("save", "Evening")
        self.s.ok("save", "Office")
        self.assertIn("=Office", self.s.memory())
        self.s.ok("apply", "EVENING")
        self.assertEqual(json.loads(self.s.ok("--json", "profiles")),
                         [{"name": "Evening", "remembered": True}, {"name": "Office", "remembered": False}])
        self.s.ok("delete", "Office")
        self.assertIn("=Evening", self.s.memory())
        self.s.ok("delete", "Evening")
        self.assertNotIn("Evening", self.s.memory())
        # The settings stay what was last set, profile or no profile.
        self.assertRegex(self.s.ok("restore"), "is as last set")

    def test_restore_applies_the_last_settings_of_each_camera(self):
        self.s.ok("set", "brightness", "-20")
        self.s.ok("save", "Evening")
        self.s.ok("set", "whitebalance", "3000")
        self.s.ok("-c", "video2", "set", "brightness", "200")
        # The cameras lose their settings, as after a replug.
        self.s.lose("VideoProcAmp_Brightness", 0)
        self.s.lose("VideoProcAmp_Brightness", 128, "video2")
        out = self.s.ok("restore", "--all")
        self.assertEqual(out.splitlines(),
                         ['applied the last settings to camera "HD USB Camera" (/dev/video0): brightness=-20',
                          'applied the last settings to camera "Second Camera" (/dev/video2): brightness=200'])
        self.assertEqual(self.value("brightness"), (-20, "manual"))
        self.assertEqual(self.value("brightness", "video2"), (200, "manual"))

    def test_auto_restore_off_keeps_the_system_from_applying(self):
        self.s.ok("set", "brightness", "-20")
        self.s.ok("save", "Evening")
        self.s.lose("VideoProcAmp_Brightness", 0)
        self.s.ok("auto-restore", "off")
        self.assertEqual(self.s.ok("auto-restore"), "off\n")
        self.assertIn("OnConnect=0", self.s.memory())
        self.assertEqual(self.s.ok("restore", "--if-enabled", "--camera", "/dev/video0"), "")
        self.assertEqual(self.value("brightness"), (0, "manual"))
        # By hand it still applies.
        self.s.ok("restore")
        self.assertEqual(self.value("brightness"), (-20, "manual"))
        self.s.ok("auto-restore", "on")
        self.s.lose("VideoProcAmp_Brightness", 0)
        self.s.ok("restore", "--if-enabled", "--camera", "/dev/video0")
        self.assertEqual(self.value("brightness"), (-20, "manual"))

    def test_the_last_settings_outlive_the_profile_file(self):
        self.s.ok("set", "brightness", "-20")
        self.s.ok("save", "Evening")
        os.remove(os.path.join(self.s.product, "WebCamSetting.xml"))
        self.s.lose("VideoProcAmp_Brightness", 0)
        self.s.ok("restore")
        self.assertEqual(self.value("brightness"), (-20, "manual"))

    def test_every_write_lands_in_the_last_settings(self):
        self.s.ok("set", "brightness", "-20")
        self.s.ok("set", "whitebalance", "auto")
        self.s.ok("set", "mirror", "on")
        self.s.ok("-c", "video2", "set", "brightness", "7")
        with open(os.path.join(self.s.product, "LastSettings.ini"), encoding="utf-8") as f:
            text = f.read()
        self.assertIn("[" + SECOND.replace("\\", "\\") + "]\nbrightness=7\n", text)
        self.assertIn("\nbrightness=-20\nwhitebalance=auto\nmirror=1\n", text)

    def test_save_keeps_five_profiles_per_camera_as_the_window_does(self):
        for name in ["P1", "P2", "P3", "P4", "P5", "P6"]:
            self.s.ok("save", name)
        self.s.ok("-c", "video2", "save", "Other")
        names = [p["name"] for p in json.loads(self.s.ok("--json", "profiles"))]
        self.assertEqual(names, ["P1", "P2", "P3", "P4", "P6"])
        # An existing name is refused, as in the window; --replace replaces it
        # in its place and trims nothing.
        status, _, err = self.s.run("save", "p2")
        self.assertEqual(status, 9)
        self.assertIn('has a profile "p2" already; viveduza-ctl save --replace p2 replaces it', err)
        self.s.ok("save", "--replace", "p2")
        self.assertEqual([p["name"] for p in json.loads(self.s.ok("--json", "profiles"))], ["P1", "p2", "P3", "P4", "P6"])
        self.assertEqual([p["name"] for p in json.loads(self.s.ok("-c", "video2", "--json", "profiles"))], ["Other"])

    def test_a_deeply_nested_profile_file_is_listed_as_empty_and_left_as_it_is(self):
        os.makedirs(self.s.product)
        path = os.path.join(self.s.product, "WebCamSetting.xml")
        nested = b"\xff\xfe" + ("<FakeRootNode>" + "<a>" * 8000 + "</a>" * 8000 + "</FakeRootNode>").encode("utf-16-le")
        with open(path, "wb") as f:
            f.write(nested)
        self.assertEqual(self.s.ok("profiles"), "")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), nested, "listing wrote the file back")
        # The next save keeps the file aside and starts a new one.
        self.s.ok("save", "Evening")
        kept = [n for n in os.listdir(self.s.product) if n.startswith("WebCamSetting.xml.damaged-")]
        self.assertEqual(len(kept), 1)
        with open(os.path.join(self.s.product, kept[0]), "rb") as f:
            self.assertEqual(f.read(), nested)
        self.assertEqual(self.s.ok("profiles"), "* Evening\n")

    def control(self, name):
        shown = json.loads(self.s.ok("--json", "show", name))
        return shown["controls"][0]["value"]

    def camera_control(self, control_id):
        """The simulated camera's own record of a control: value and presses."""
        with open(self.s.state, encoding="utf-8") as f:
            for line in f:
                if line.startswith("control 0x%08x " % control_id):
                    words = line.split()
                    value = int(words[words.index("value") + 1]) if "value" in words else None
                    presses = int(words[words.index("presses") + 1]) if "presses" in words else 0
                    return value, presses
        raise AssertionError("no control 0x%08x in the state" % control_id)

    def test_other_controls_reach_the_camera_and_come_back_with_a_profile(self):
        self.s.ok("set", "power_line_frequency", "60 Hz")
        self.s.ok("set", "exposure_dynamic_framerate", "on")
        self.s.ok("set", "led1_frequency", "35")
        self.assertEqual(self.camera_control(0x00980918), (2, 0))
        self.assertEqual(self.control("exposure_dynamic_framerate"), 1)
        self.s.ok("set", "reset_pan_tilt", "press")
        self.s.ok("set", "reset_pan_tilt", "press")
        self.assertEqual(self.camera_control(0x0098f900), (None, 2))
        self.s.ok("save", "Evening")
        with open(os.path.join(self.s.product, "WebCamSetting.xml"), encoding="utf-16") as f:
            stored = f.read()
        self.assertIn('<Control Id="0x00980918" Name="Power Line Frequency" Value="2"', stored)
        self.assertNotIn("Reset Pan/Tilt", stored)  # a button is no setting
        self.assertNotIn("Sensor Temperature", stored)  # nor is what only the camera sets
        self.s.ok("set", "power_line_frequency", "Disabled")
        self.s.ok("set", "exposure_dynamic_framerate", "off")
        self.s.ok("set", "led1_frequency", "200")
        self.s.ok("apply", "Evening")
        self.assertEqual(self.control("power_line_frequency"), 2)
        self.assertEqual(self.control("exposure_dynamic_framerate"), 1)
        self.assertEqual(self.control("led1_frequency"), 35)
        self.s.ok("delete", "Evening")
        with open(os.path.join(self.s.product, "WebCamSetting.xml"), encoding="utf-16") as f:
            self.assertNotIn("Power Line Frequency", f.read())

    def test_json_lists_the_other_controls(self):
        shown = json.loads(self.s.ok("--json", "show", "--all"))
        controls = {c["name"]: c for c in shown["controls"]}
        self.assertEqual(list(controls), ["power_line_frequency", "exposure_dynamic_framerate", "integer_menu",
                                          "led1_frequency", "reset_pan_tilt", "sensor_temperature"])
        self.assertEqual(controls["power_line_frequency"], {
            "name": "power_line_frequency", "label": "Power Line Frequency", "id": 0x00980918, "type": "menu",
            "min": 0, "max": 2, "default": 1, "value": 1, "readOnly": False, "inactive": False,
            "items": [{"index": 0, "name": "Disabled"}, {"index": 1, "name": "50 Hz"}, {"index": 2, "name": "60 Hz"}]})
        self.assertEqual(controls["integer_menu"]["items"][2], {"index": 4, "value": 13})
        self.assertEqual(controls["led1_frequency"]["step"], 5)
        self.assertEqual(controls["reset_pan_tilt"], {"name": "reset_pan_tilt", "label": "Reset Pan/Tilt",
                                                      "id": 0x0098f900, "type": "button", "readOnly": False,
                                                      "inactive": False})
        self.assertTrue(controls["sensor_temperature"]["readOnly"])
        self.assertNotIn("controls", json.loads(self.s.ok("--json", "show")))

    def test_the_next_save_keeps_a_damaged_profile_file_aside(self):
        for title, data in DAMAGED + [("a link", None)]:
            with self.subTest(title), tempfile.TemporaryDirectory() as folder:
                s = Session(folder)
                if data is None:
                    os.makedirs(s.product)
                    os.symlink("/etc/passwd", os.path.join(s.product, "WebCamSetting.xml"))
                else:
                    s.put("WebCamSetting.xml", data)
                s.ok("save", "Evening")
                self.assertEqual(len(s.kept("WebCamSetting.xml")), 1)
                if data is not None:
                    self.assertEqual(s.kept("WebCamSetting.xml"), [data])
                status, out, err = s.run("profiles")
                self.assertEqual((status, out, err), (0, "* Evening\n", ""))

    def test_a_memory_file_that_is_not_the_programs_own_is_kept_aside(self):
        for data in (RANDOM[:3 * 1024], RANDOM):
            with self.subTest(len(data)):
                self.s.put("Cameras.ini", data)
                self.s.ok("auto-restore", "off")
                self.assertEqual(self.s.kept("Cameras.ini"), [data])
                self.assertEqual(self.s.ok("auto-restore"), "off\n")
                for entry in os.listdir(self.s.product):
                    os.remove(os.path.join(self.s.product, entry))

    def test_a_name_with_control_characters_in_the_file_is_listed_on_one_line(self):
        self.s.ok("save", "Evening")
        path = os.path.join(self.s.product, "WebCamSetting.xml")
        with open(path, "rb") as f:
            text = f.read().decode("utf-16")
        with open(path, "wb") as f:
            f.write(profile_file(text.replace('ProfileName="Evening"', 'ProfileName="two&#10;lines"')))
        self.assertEqual(self.s.ok("profiles"), "  two\\x0Alines\n")
        self.assertEqual(json.loads(self.s.ok("--json", "profiles"))[0]["name"], "two\nlines")

    def test_a_change_waits_for_another_program_within_a_bound_and_says_so(self):
        os.makedirs(self.s.product)
        lock = os.open(os.path.join(self.s.product, "WebCamSetting.xml.lock"), os.O_RDONLY | os.O_CREAT, 0o600)
        try:
            fcntl.flock(lock, fcntl.LOCK_EX)
            status, out, err = self.s.run("--wait", "2", "save", "Evening")
            self.assertEqual(status, 7, err)
            self.assertRegex(err, r"^viveduza-ctl: waiting for another program that is writing the settings "
                                  r"\(at most 2 s\)\.\.\.\nviveduza-ctl: cannot write .*/WebCamSetting.xml: another "
                                  r"program kept it locked for 2 s \(.*/WebCamSetting.xml.lock\); nothing was changed\n$")
            self.assertFalse(os.path.exists(os.path.join(self.s.product, "WebCamSetting.xml")))
            # Released while the command waits, the lock is taken and the save done.
            waiting = self.s.start("save", "Evening")
            self.assertIn("waiting for another program", waiting.stderr.readline())
            fcntl.flock(lock, fcntl.LOCK_UN)
            self.assertEqual(waiting.wait(timeout=60), 0, waiting.stderr.read())
            waiting.stdout.close()
            waiting.stderr.close()
        finally:
            os.close(lock)
        self.assertEqual(self.s.ok("profiles"), "* Evening\n")

    def test_a_lock_that_cannot_be_taken_fails_the_change_and_nothing_is_written_unlocked(self):
        with open("/etc/passwd", "rb") as f:
            passwd = f.read()
        cases = [
            ("a folder", lambda lock, own: os.mkdir(lock), False, "is a folder or something else that is not a file"),
            ("a link to /etc/passwd", lambda lock, own: os.symlink("/etc/passwd", lock), False, "is a symbolic link"),
            ("a link to the user's own file", lambda lock, own: os.symlink(own, lock), False, "is a symbolic link"),
            ("a file that cannot be read", lambda lock, own: (open(lock, "w").close(), os.chmod(lock, 0)), True,
             "cannot be opened"),
        ]
        for title, make, ordinary, reason in cases:
            for name, command in (("WebCamSetting.xml", ["save", "Night"]), ("Cameras.ini", ["auto-restore", "off"])):
                with self.subTest(title=title, file=name), tempfile.TemporaryDirectory() as folder:
                    s = Session(folder)
                    setup_profiles(s)
                    path = os.path.join(s.product, name)
                    with open(path, "rb") as f:
                        before = f.read()
                    os.remove(path + ".lock")
                    make(path + ".lock", path)
                    status, out, err = s.run(*command, ordinary=ordinary)
                    self.assertEqual(status, 8, err)
                    self.assertRegex(err, r"^viveduza-ctl: cannot write .*/%s: its lock file .*/%s.lock %s, and "
                                          r"nothing is written without it\n$" % (re.escape(name), re.escape(name),
                                                                                 reason))
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), before)
        with open("/etc/passwd", "rb") as f:
            self.assertEqual(f.read(), passwd)

    def test_a_settings_folder_that_may_not_be_read_is_reported(self):
        setup_profiles(self.s)
        os.chmod(self.s.product, 0)
        try:
            for command, file in ((["profiles"], "WebCamSetting.xml"), (["apply", "Evening"], "WebCamSetting.xml"),
                                  (["delete", "Evening"], "WebCamSetting.xml"), (["restore"], "Cameras.ini"),
                                  (["auto-restore"], "Cameras.ini")):
                with self.subTest(command):
                    status, out, err = self.s.run(*command, ordinary=True)
                    self.assertEqual((status, out), (8, ""), err)
                    self.assertRegex(err, r"^viveduza-ctl: cannot read .*/%s: the file or its folder may not be "
                                          r"read\n$" % re.escape(file))
        finally:
            os.chmod(self.s.product, 0o700)
        self.assertEqual(self.s.ok("profiles"), "  Evening\n* Office\n")

    def test_json_lists(self):
        cameras = json.loads(self.s.ok("--json", "cameras"))
        self.assertEqual([(c["name"], c["node"], c["virtual"], c["default"]) for c in cameras], [
            ("Corvane Virtual Camera Driver", "", True, False),
            ("HD USB Camera", "/dev/video0", False, True),
            ("Second Camera", "/dev/video2", False, False),
            ("Locked Camera", "/dev/video4", False, False),
            ("Stubborn Camera", "/dev/video6", False, False)])
        self.assertEqual(cameras[1]["deviceId"], HD)
        shown = json.loads(self.s.ok("--json", "show"))
        self.assertEqual(shown["camera"], {"name": "HD USB Camera", "deviceId": HD, "node": "/dev/video0"})
        rows = {p["name"]: p for p in shown["properties"]}
        self.assertEqual(len(rows), 16)
        self.assertEqual(rows["whitebalance"], {"name": "whitebalance", "supported": True, "min": 2800, "max": 6500,
                                                "step": 10, "default": 4600, "caps": ["auto", "manual"],
                                                "value": 4600, "mode": "auto"})
        self.assertEqual(rows["iris"], {"name": "iris", "supported": False})
        self.assertEqual(shown["mirror"], {"supported": True, "on": False})
        self.assertEqual(json.loads(self.s.ok("--json", "profiles")), [])


def set_words(lines, start, word, value):
    """`lines` with `word`'s value set on the first line starting with `start`."""
    for i, line in enumerate(lines):
        if line.startswith(start):
            words = line.split()
            if word in words:
                words[words.index(word) + 1] = value
            else:
                words += [word, value]
            lines[i] = " ".join(words)
            return lines
    raise AssertionError("no line " + start)


class CommandLineWatch(unittest.TestCase):
    """watch: another program's changes as they come, until the camera goes."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="viveduza-cli-watch.")
        self.s = Session(self.folder)
        self.lines = queue.Queue()
        self.process = None

    def tearDown(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def watch(self, *args):
        self.process = self.s.start(*args, "watch")
        threading.Thread(target=lambda: [self.lines.put(l) for l in self.process.stdout], daemon=True).start()

    def next_line(self, change):
        """Makes `change(n)` until watch prints a line: it may not follow the
        camera yet when the first ones are made."""
        for n in range(1, 40):
            change(n)
            try:
                return n, self.lines.get(timeout=0.5)
            except queue.Empty:
                continue
        self.fail("watch printed nothing")

    def test_changes_print_as_json_lines_and_an_unplug_ends_it(self):
        self.watch("--json")
        brightness = "property VideoProcAmp_Brightness min -64"
        n, line = self.next_line(lambda n: self.s.edit(lambda l: set_words(l, brightness, "value", str(n))))
        changed = json.loads(line)
        self.assertEqual(changed["property"], "brightness")
        self.assertEqual(changed["changed"], ["value"])
        self.assertEqual(changed["value"], n)
        self.assertEqual((changed["min"], changed["max"], changed["mode"]), (-64, 64, "manual"))
        # Automatic white balance switched off by another program: its value
        # is active again (one object for the mode, one for the flag).
        white = "property VideoProcAmp_WhiteBalance"
        self.s.edit(lambda l: set_words(l, white, "inactive", "auto"))
        self.assertEqual(json.loads(self.lines.get(timeout=20))["inactive"], True)
        self.s.edit(lambda l: set_words(l, white, "mode", "manual"))
        mode, flag = [json.loads(self.lines.get(timeout=20)) for _ in range(2)]
        self.assertEqual((mode["property"], mode["changed"], mode["mode"]), ("whitebalance", ["mode"], "manual"))
        self.assertEqual((flag["property"], flag["changed"], flag["inactive"]), ("whitebalance", ["flags"], False))
        self.s.edit(lambda l: set_words(l, "control 0x00980918", "value", "2"))
        control = json.loads(self.lines.get(timeout=20))
        self.assertEqual((control["name"], control["value"], control["changed"]), ("power_line_frequency", 2, ["value"]))
        self.s.edit(lambda l: [x + ("\nunplugged" if x == "friendly HD USB Camera" else "") for x in l])
        self.assertEqual(self.process.wait(timeout=20), 7)
        self.assertIn('camera "HD USB Camera" (/dev/video0) is gone', self.process.stderr.read())

    def test_text_lines_name_what_changed(self):
        self.watch()
        focus = "property CameraControl_Focus"
        n, line = self.next_line(lambda n: self.s.edit(lambda l: set_words(l, focus, "value", str(5 * n))))
        self.assertEqual(line, "focus %d\n" % (5 * n))
        # Another program's stream holds it: its mode and its value.
        self.s.edit(lambda l: set_words(l, focus, "grabbed", "yes"))
        self.assertEqual([self.lines.get(timeout=20) for _ in range(2)],
                         ["focus mode grabbed\n", "focus active, grabbed\n"])
        self.s.edit(lambda l: [x.replace("pin output flip mode 0", "pin output flip mode 1") for x in l])
        self.assertEqual(self.lines.get(timeout=20), "mirror on\n")

    def test_a_camera_that_is_not_there_is_refused(self):
        status, _, err = self.s.run("-c", "video9", "watch")
        self.assertEqual(status, 3)
        self.assertIn('no camera "video9"', err)
        status, _, err = self.s.run("watch", "brightness")
        self.assertEqual(status, 2)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    options, rest = parser.parse_known_args()
    PROGRAM = options.program
    unittest.main(argv=[sys.argv[0], *rest])
