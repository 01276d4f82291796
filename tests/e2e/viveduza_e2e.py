"""Helpers for the end-to-end tests of viveduza-property.

The tests run under run_under_x.sh (Xvfb, openbox and, for most of them, the
dock panel at the top). They start the real program on the simulated camera
with a private home, drive it with real X input through xdotool, and read
back window properties, the simulated camera's state file, the profile file
and screenshots.

Every position a test clicks is worked out here from the shipped layouts, so
a changed layout moves the clicks with it.
"""

import atexit
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

TITLE = "Corvane VIveduza Property"
POLL_SECONDS = 10.0

# Metrics of the skin renderer that decide where a click lands inside a
# control (skin/render/theme.h).
SLIDER_THUMB_RADIUS = 8
POPUP_ITEM_HEIGHT = 28


class Failure(Exception):
    """A check did not hold."""


class Skipped(Exception):
    """The case cannot run on this machine; the message says why."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(condition, what, timeout=POLL_SECONDS, interval=0.05):
    """Polls condition until it returns a true value and returns that value;
    fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


def run(*args, check_status=True, env=None):
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            env=env)
    if check_status and result.returncode != 0:
        raise Failure("%s failed (%d): %s" % (" ".join(args), result.returncode, result.stderr.strip()))
    return result.stdout


def build_dir():
    """The build folder, from the program path the test was given."""
    return os.path.dirname(os.path.dirname(os.path.abspath(_program)))


_program = None
_private_copy = None


def program_path():
    """A copy of the program under a name of its own, made once per test run.

    A second copy of the program file ends at once while the first runs, and
    that test is made per user across every display: tests running side by
    side, or anyone else's copy on the same machine, would stop each other.
    The copy finds the skin through a share folder beside its own.
    """
    global _private_copy
    if _private_copy is None:
        check(_program and os.access(_program, os.X_OK), "--program does not name the program")
        folder = tempfile.mkdtemp(prefix="viveduza-e2e-program.")
        atexit.register(shutil.rmtree, folder, True)
        os.makedirs(os.path.join(folder, "bin"))
        os.makedirs(os.path.join(folder, "share"))
        os.symlink(os.path.join(build_dir(), "share", "viveduza-property"),
                   os.path.join(folder, "share", "viveduza-property"))
        copy = os.path.join(folder, "bin", "viveduza-property-" + os.path.basename(folder)[-6:])
        shutil.copy2(_program, copy)
        _private_copy = copy
    return _private_copy


def skin_dir():
    return os.path.join(build_dir(), "share", "viveduza-property", "UI")


def artifacts_dir():
    path = os.environ.get("VIVEDUZA_E2E_ARTIFACTS", os.getcwd())
    os.makedirs(path, exist_ok=True)
    return path


def work_area():
    """The desktop's work area as (x, y, width, height)."""
    out = run("xprop", "-root", "_NET_WORKAREA")
    numbers = [int(n) for n in out.split("=", 1)[1].replace(",", " ").split()]
    return tuple(numbers[:4])


# ---- Layouts ----------------------------------------------------------------


class Layout:
    """A shipped .aui layout: where each named control lies relative to the
    window (or panel) it belongs to, at the layout's own size or at another
    window size after the controls' anchors have moved them."""

    CONTROL_TAGS = ("container", "panel", "button", "checkbox", "slider", "edit", "combo",
                    "text", "scrollpane", "frame", "image")

    def __init__(self, file_name, origin=(0, 0), right_to_left=False):
        self.file_name = file_name
        self.origin = origin
        self.right_to_left = right_to_left
        self.root = ET.parse(os.path.join(skin_dir(), file_name)).getroot()
        self.width = int(self.root.get("width", "400"))
        self.height = int(self.root.get("height", "300"))
        self.rects = self.place(self.width, self.height)

    def place(self, width, height):
        """Every named control's (x, y, w, h) when the root is width x height."""
        rects = {}
        self._walk(self.root, (self.origin[0], self.origin[1]), (self.width, self.height),
                   (width, height), rects)
        return rects

    @staticmethod
    def _anchors(element, rect, parent_size):
        value = element.get("anchor")
        if value is None:
            # A control that fills its parent follows it on every side.
            fills = rect == (0, 0) + tuple(parent_size)
            return {"left", "top", "right", "bottom"} if fills else {"left", "top"}
        return {word.strip() for word in value.split(",")}

    @staticmethod
    def _follow(near, far, delta, start, length):
        if near and far:
            return start, max(0, length + delta)
        if far:
            return start + delta, length
        if not near:
            return start + delta // 2, length
        return start, length

    def _walk(self, element, offset, size_before, size_after, rects):
        dx = size_after[0] - size_before[0]
        dy = size_after[1] - size_before[1]
        for child in element:
            if child.tag not in self.CONTROL_TAGS:
                continue
            x, y, w, h = (int(v) for v in child.get("rect", "0,0,0,0").split(","))
            anchors = self._anchors(child, (x, y, w, h), size_before)
            nx, nw = self._follow("left" in anchors, "right" in anchors, dx, x, w)
            ny, nh = self._follow("top" in anchors, "bottom" in anchors, dy, y, h)
            if self.right_to_left:
                # A right-to-left window mirrors each control inside its parent.
                nx = size_after[0] - nx - nw
            rect = (offset[0] + nx, offset[1] + ny, nw, nh)
            name = child.get("name")
            if name and name not in rects:
                rects[name] = rect
            self._walk(child, rect[:2], (w, h), (nw, nh), rects)

    def rect(self, name):
        check(name in self.rects, "%s has no control %s" % (self.file_name, name))
        return self.rects[name]

    def centre(self, name):
        x, y, w, h = self.rect(name)
        return (x + w // 2, y + h // 2)


class MainLayout:
    """The main window with the setting panel in its host control "Main".
    Positions are for the window at its layout size unless size is given."""

    def __init__(self, right_to_left=False, size=None):
        self.window = Layout("Property_Page.aui", right_to_left=right_to_left)
        self.width = self.window.width
        self.height = self.window.height
        if size is not None:
            self.window.rects = self.window.place(*size)
            self.width, self.height = size
        main = self.window.rect("Main")
        self.panel = Layout("WebcamSetting_Panel.aui", origin=(main[0], main[1]),
                            right_to_left=right_to_left)
        if (main[2], main[3]) != (self.panel.width, self.panel.height):
            self.panel.rects = self.panel.place(main[2], main[3])

    def rect(self, name):
        if name in self.window.rects:
            return self.window.rect(name)
        return self.panel.rect(name)

    def centre(self, name):
        x, y, w, h = self.rect(name)
        return (x + w // 2, y + h // 2)

    def slider_thumb(self, name, minimum, maximum, value):
        """Centre of a horizontal slider's thumb showing value (left to right)."""
        x, y, w, h = self.rect(name)
        start = x + SLIDER_THUMB_RADIUS + 2
        end = x + w - SLIDER_THUMB_RADIUS - 2
        fraction = (value - minimum) / float(maximum - minimum)
        return (int(round(start + fraction * (end - start))), y + h // 2)

    def combo_item_rect(self, combo, index):
        """Entry index of a combo's drop-down list opened below it."""
        x, y, w, h = self.rect(combo)
        return (x + 1, y + h + 2 + 1 + index * POPUP_ITEM_HEIGHT, w - 2, POPUP_ITEM_HEIGHT)

    def combo_item(self, combo, index):
        x, y, w, h = self.combo_item_rect(combo, index)
        return (x + w // 2, y + h // 2)


# ---- Windows and input ------------------------------------------------------


def geometry(window):
    """(x, y, width, height) of a window on the root, from xwininfo."""
    out = run("xwininfo", "-id", str(window))
    values = {}
    for line in out.splitlines():
        line = line.strip()
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height",
                    "Map State"):
            if line.startswith(key + ":"):
                values[key] = line.split(":", 1)[1].strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
            int(values["Width"]), int(values["Height"]))


def map_state(window):
    out = run("xwininfo", "-id", str(window))
    for line in out.splitlines():
        if "Map State:" in line:
            return line.split(":", 1)[1].strip()
    return ""


def net_wm_state(window):
    """The atoms of _NET_WM_STATE on a window, as a set of names."""
    out = run("xprop", "-id", str(window), "_NET_WM_STATE", check_status=False)
    if "=" not in out:
        return set()
    return {atom.strip() for atom in out.split("=", 1)[1].split(",") if atom.strip()}


def active_window():
    out = run("xprop", "-root", "_NET_ACTIVE_WINDOW")
    if "#" not in out:
        return 0
    return int(out.split("#", 1)[1].split(",")[0].strip(), 16)


def pointer():
    # xdotool also looks up the window under the pointer; one that is being
    # destroyed (a dialog just closed) fails the whole query, so ask again.
    for attempt in range(10):
        result = subprocess.run(["xdotool", "getmouselocation", "--shell"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if result.returncode == 0:
            values = dict(line.split("=", 1) for line in result.stdout.split() if "=" in line)
            return (int(values["X"]), int(values["Y"]))
        if "BadWindow" not in result.stderr:
            break
        time.sleep(0.05)
    raise Failure("xdotool getmouselocation failed (%d): %s"
                  % (result.returncode, result.stderr.strip()))


def move_by(dx, dy):
    # Relative moves only: an absolute warp gives no raw motion, so the
    # program's view of the pointer and its pointer barriers would not follow.
    if dx or dy:
        run("xdotool", "mousemove_relative", "--", str(dx), str(dy))


def move_to(x, y):
    """Moves the pointer to a root position with relative motion and waits
    until the server reports it there."""
    cx, cy = pointer()
    move_by(x - cx, y - cy)
    wait_until(lambda: pointer() == (x, y), "the pointer to reach (%d, %d)" % (x, y))


def move_in_steps(dx, dy, steps):
    """A pointer movement made of several motion events, as a hand makes it."""
    done_x = done_y = 0
    for i in range(1, steps + 1):
        to_x, to_y = dx * i // steps, dy * i // steps
        move_by(to_x - done_x, to_y - done_y)
        done_x, done_y = to_x, to_y


def press():
    run("xdotool", "mousedown", "1")


def release():
    run("xdotool", "mouseup", "1")


def click():
    run("xdotool", "click", "1")


def key(*names):
    run("xdotool", "key", "--clearmodifiers", *names)


def type_text(text):
    # xdotool reads the text in the locale's encoding; a machine with no
    # locale set would have it type the bytes of a non-ASCII character.
    env = dict(os.environ, LC_ALL="C.UTF-8")
    env.pop("LC_CTYPE", None)
    run("xdotool", "type", "--delay", "20", "--", text, env=env)


# ---- Screenshots -------------------------------------------------------------


class Image:
    """An RGB screenshot, decoded through ImageMagick."""

    def __init__(self, path):
        self.path = path
        size = run("identify", "-format", "%w %h", path).split()
        self.width, self.height = int(size[0]), int(size[1])
        self.data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"],
                                   stdout=subprocess.PIPE, check=True).stdout
        check(len(self.data) == self.width * self.height * 3, "could not decode " + path)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def region(self, x, y, w, h):
        """The pixels of a rectangle, row by row."""
        return [self.pixel(x + i, y + j) for j in range(h) for i in range(w)]

    def colours(self, x, y, w, h):
        return set(self.region(x, y, w, h))


def screenshot(name):
    """Saves the screen in the artifacts folder and returns it decoded."""
    helper = os.environ.get("VIVEDUZA_E2E_SCREENSHOT")
    check(helper, "VIVEDUZA_E2E_SCREENSHOT is not set: run under run_under_x.sh")
    path = run(helper, name).strip().splitlines()[-1]
    return Image(path)


def window_screenshot(name, window, out_path=None):
    """Saves one window's picture (as it shows on the screen) as a PNG."""
    x, y, w, h = geometry(window)
    path = out_path or os.path.join(artifacts_dir(), name + ".png")
    run("import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", path)
    return Image(path)


# ---- Simulated camera state ----------------------------------------------------


class CameraState:
    """One reading of the simulated backend's state file: per device its
    properties (value, mode, ...), its pins, its other controls (by id:
    value, presses, ...) and its write count."""

    def __init__(self, text):
        self.devices = []
        device = None
        for raw in text.splitlines():
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            word, _, rest = line.partition(" ")
            if word == "device":
                device = {"friendly": "", "properties": {}, "pins": [], "controls": {}, "writes": 0}
                self.devices.append(device)
            elif device is None:
                continue
            elif word == "friendly":
                device["friendly"] = rest
            elif word == "property":
                parts = rest.split()
                attributes = {}
                i = 1
                while i + 1 < len(parts):
                    attributes[parts[i]] = parts[i + 1]
                    i += 2
                device["properties"][parts[0]] = attributes
            elif word == "pin":
                parts = rest.split()
                pin = {"direction": parts[0], "flip": "flip" in parts, "mode": 0}
                if "mode" in parts:
                    pin["mode"] = int(parts[parts.index("mode") + 1])
                device["pins"].append(pin)
            elif word == "control":
                # control ID TYPE [ATTRIBUTE VALUE | FLAG]... name TEXT
                parts = rest.split()
                control = {"type": parts[1], "flags": set()}
                i = 2
                while i < len(parts):
                    if parts[i] == "name":
                        control["name"] = " ".join(parts[i + 1:])
                        break
                    if parts[i] in ("readonly", "writeonly", "inactive"):
                        control["flags"].add(parts[i])
                        i += 1
                        continue
                    control[parts[i]] = parts[i + 1] if i + 1 < len(parts) else ""
                    i += 2
                device["controls"][int(parts[0], 0)] = control
            elif word == "writes":
                device["writes"] = int(rest)

    def device(self, friendly):
        for device in self.devices:
            if device["friendly"] == friendly:
                return device
        raise Failure("the camera state has no device " + friendly)

    def webcam(self):
        return self.device("HD USB Camera")

    def value(self, prop):
        return int(self.webcam()["properties"][prop]["value"])

    def mode(self, prop):
        return self.webcam()["properties"][prop]["mode"]

    def control(self, control_id, attribute="value", friendly="HD USB Camera"):
        return int(self.device(friendly)["controls"][control_id].get(attribute, "0"))


# ---- The program ---------------------------------------------------------------


class Program:
    """One run of viveduza-property with a private home and config folder on
    the simulated camera. Use as a context manager: the program is stopped
    (if still running) and its folder removed on exit."""

    def __init__(self, camera="sim", lang="C.UTF-8", home=None, program=None):
        self.program = program
        self.owns_home = home is None
        self.home = home or tempfile.mkdtemp(prefix="viveduza-e2e-home.")
        self.config = os.path.join(self.home, ".config")
        self.state_path = os.path.join(self.home, "camera-state.txt")
        os.makedirs(self.config, exist_ok=True)
        os.makedirs(os.path.join(self.home, "xdg-dirs"), exist_ok=True)
        env = dict(os.environ)
        for name in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
            env.pop(name, None)
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            # No settings file from the machine's own folders.
            "XDG_CONFIG_DIRS": os.path.join(self.home, "xdg-dirs"),
            "LANG": lang,
            "VIVEDUZA_CAMERA": camera,
            "VIVEDUZA_SIM_STATE": self.state_path,
        })
        self.env = env
        self.process = None
        self.window = 0

    @property
    def profile_path(self):
        return os.path.join(self.config, "Corvane", "VIveduza Property", "1.0",
                            "WebCamSetting.xml")

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, exc_type, exc, traceback):
        if exc_type is not None and self.process is not None:
            try:
                screenshot(os.environ.get("VIVEDUZA_E2E_NAME", "e2e") + "-at-failure")
            except Exception:  # the failure itself is what gets reported
                pass
        self.stop()
        if self.owns_home:
            shutil.rmtree(self.home, ignore_errors=True)
        return False

    def start(self):
        self.log = open(os.path.join(self.home, "program.log"), "w")
        self.process = self.spawn()

        def shown():
            check(self.process.poll() is None,
                  "the program ended (%s) before showing its window" % self.process.returncode)
            return self.main_window()
        self.window = wait_until(shown, "the main window to be mapped")
        wait_until(lambda: os.path.exists(self.state_path), "the camera state file")
        self.wait_drawn(self.window)
        return self

    def wait_drawn(self, window):
        """Waits until a window shows more than one colour: its first frame."""
        def drawn():
            x, y, w, h = geometry(window)
            data = subprocess.run(["import", "-window", "root", "-crop",
                                   "%dx%d+%d+%d" % (w, h, x, y), "-depth", "8", "rgb:-"],
                                  stdout=subprocess.PIPE).stdout
            return len(data) >= 6 and data.count(data[:3]) * 3 < len(data)
        wait_until(drawn, "window %d to be drawn" % window)

    def spawn(self):
        return subprocess.Popen([self.program or program_path()], env=self.env, stdout=self.log,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)

    def windows(self):
        """The mapped top-level windows of this process."""
        out = run("xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid),
                  check_status=False)
        return [int(w) for w in out.split()]

    def main_window(self):
        for window in self.windows():
            name = run("xdotool", "getwindowname", str(window), check_status=False).strip()
            if name == TITLE:
                return window
        return 0

    def dialogs(self):
        return [w for w in self.windows() if w != self.window]

    def wait_dialog(self, what):
        found = wait_until(lambda: self.dialogs(), what)
        check(len(found) == 1, "%s: %d dialog windows instead of one" % (what, len(found)))
        return found[0]

    def origin(self):
        x, y, _, _ = geometry(self.window)
        return (x, y)

    def point(self, layout_point, window=None):
        """A point given relative to a window (the main window by default) on the root."""
        x, y, _, _ = geometry(window or self.window)
        return (x + layout_point[0], y + layout_point[1])

    def click_at(self, layout_point, window=None):
        move_to(*self.point(layout_point, window))
        click()

    def state(self):
        with open(self.state_path, encoding="utf-8", errors="replace") as f:
            return CameraState(f.read())

    def wait_state(self, condition, what):
        """Polls the camera state until condition(state) holds; returns that state."""
        def reading():
            state = self.state()
            return state if condition(state) else None
        return wait_until(reading, what)

    def wait_exit(self, timeout=POLL_SECONDS):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end")

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if getattr(self, "log", None):
            self.log.close()
            self.log = None


# ---- Running cases ----------------------------------------------------------------


def main(cases):
    """Usage: SCRIPT --program PATH [CASE...]. Runs the named cases (all
    when none is named) and exits non-zero on the first failure, 77 on
    the first case that cannot run here."""
    global _program
    args = sys.argv[1:]
    if len(args) >= 2 and args[0] == "--program":
        _program = args[1]
        args = args[2:]
    names = args or list(cases)
    for name in names:
        check(name in cases, "no case named " + name)
        started = time.monotonic()
        try:
            cases[name]()
        except Failure as failure:
            print("FAIL %s: %s" % (name, failure), file=sys.stderr)
            sys.exit(1)
        except Skipped as skipped:
            print("SKIP %s: %s" % (name, skipped), file=sys.stderr)
            sys.exit(77)
        print("ok %s (%.1f s)" % (name, time.monotonic() - started))
