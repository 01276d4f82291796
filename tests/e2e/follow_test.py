#!/usr/bin/env python3
"""The window follows the camera: another program's change shows in its row;
an automatic mode another program switches on greys the value's slider while
the Auto box stays usable; a control another program holds takes no input
until it is let go. The simulated camera's "other program" is its
description file, replaced while the window is open. Also measures how long
a change takes to show (printed, not checked).

Usage: follow_test.py --program PATH [CASE...]
"""

import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import viveduza_e2e as e2e  # noqa: E402
from viveduza_e2e import check  # noqa: E402

WEBCAM = "HD USB Camera"
WHITE = "VideoProcAmp_WhiteBalance"
CONTRAST = "VideoProcAmp_Contrast"

PROPERTIES = {
    "VideoProcAmp_Brightness": "min -64 max 64 step 1 default 0 caps manual value 10 mode manual",
    "VideoProcAmp_Contrast": "min 0 max 64 step 1 default 32 caps manual value 32 mode manual",
    WHITE: "min 2800 max 6500 step 1 default 4600 caps auto,manual value 4600 mode manual inactive auto",
    "VideoProcAmp_Gain": "min 0 max 100 step 1 default 0 caps manual value 0 mode manual",
    "CameraControl_Zoom": "min 100 max 500 step 1 default 100 caps manual value 100 mode manual",
    "CameraControl_Exposure": "min -13 max -1 step 1 default -6 caps auto,manual value -6 mode auto inactive auto",
}


class Camera:
    """The description file of one webcam; `change` rewrites it as another
    program changing the camera would, by a new file renamed over it."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "cameras.txt")
        self.properties = dict(PROPERTIES)
        self.write()

    def text(self):
        lines = ["device", "friendly " + WEBCAM,
                 "display @device:pnp:\\\\?\\usb#vid_1b3f&pid_2247&mi_00#follow0001"
                 "#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global"]
        lines += ["property %s %s" % (name, attributes) for name, attributes in self.properties.items()]
        lines.append("pin output flip mode 0")
        return "\n".join(lines) + "\n"

    def set(self, prop, word, value):
        words = self.properties[prop].split()
        if word in words:
            words[words.index(word) + 1] = value
        else:
            words += [word, value]
        self.properties[prop] = " ".join(words)

    def prepare(self, prop, word, value):
        """Writes the changed file beside the description; the returned
        command renames it into place."""
        self.set(prop, word, value)
        temporary = self.path + ".new"
        with open(temporary, "w", encoding="utf-8") as f:
            f.write(self.text())
        return ["mv", temporary, self.path]

    def change(self, prop, word, value):
        subprocess.run(self.prepare(prop, word, value), check=True)

    def write(self):
        subprocess.run(self.prepare("VideoProcAmp_Brightness", "value", "10"), check=True)


def repaint_program():
    return os.path.join(e2e.build_dir(), "bin", "viveduza-test-repaint")


def timed(program, rect, command):
    """Runs `command` and returns the milliseconds until the window's pixels
    in `rect` change after it ended, or None."""
    x, y, w, h = rect
    done = subprocess.run([repaint_program(), str(program.window), str(x), str(y), str(w), str(h), "5000",
                           *command], capture_output=True, text=True)
    words = done.stdout.split()
    if done.returncode != 0 or len(words) != 4:
        return None
    return float(words[1]), float(words[3])


def same_pixels(shot, first, second):
    """Whether two rectangles of the same size show the same pixels."""
    return shot.region(*first) == shot.region(*second[:2], *first[2:])


def looks_enabled(shot, layout, name):
    """An enabled slider's filled track and thumb ring are drawn in the
    accent blue; a disabled one is grey throughout."""
    return any(b > 180 and r < 120 for r, g, b in shot.colours(*layout.rect(name)))


def writes(program):
    return program.state().device(WEBCAM)["writes"]


def writes_settled(program):
    """Waits until the drag's last write has reached the camera: another
    program's change made before it would be overwritten by it, rightly."""
    counts = []

    def settled():
        counts.append(writes(program))
        e2e.time.sleep(0.2)
        return len(counts) >= 2 and counts[-1] == counts[-2]
    e2e.wait_until(settled, "the camera's writes to settle")


def drag(program, layout, slider, value, minimum, maximum, right_to_left=False):
    x, y = layout.slider_thumb(slider, minimum, maximum, value)
    if right_to_left:
        left, _, width, _ = layout.rect(slider)
        x = left + width - (x - left)
    e2e.move_to(*program.point((x, y)))
    e2e.press()
    e2e.move_in_steps(-30 if right_to_left else 30, 0, 6)
    e2e.release()


def wait_look(program, layout, name, slider, enabled, what):
    """Waits until `slider` looks enabled (or disabled) and returns that
    screenshot, saved as `name`."""
    def seen():
        shot = e2e.window_screenshot(name, program.window)
        return shot if looks_enabled(shot, layout, slider) == enabled else None
    return e2e.wait_until(seen, what)


def another_program(lang, right_to_left, suffix):
    layout = e2e.MainLayout(right_to_left=right_to_left)
    folder = e2e.tempfile.mkdtemp(prefix="viveduza-e2e-follow.")
    camera = Camera(folder)
    program = e2e.Program(camera="sim:" + camera.path, lang=lang, home=folder)
    with program:
        # Another program sets Brightness to what Contrast shows: both value
        # boxes then show the same text.
        camera.change("VideoProcAmp_Brightness", "value", "32")
        e2e.wait_until(lambda: same_pixels(e2e.window_screenshot("follow-" + suffix, program.window),
                                           layout.rect("cedt_Brithtness"), layout.rect("cedt_Contrast")),
                       "the Brightness row to show 32 as another program set it")
        check(writes(program) == 0, "following the camera wrote to it")

        # White balance is manual: its slider looks enabled and takes a drag.
        wait_look(program, layout, "follow-manual-" + suffix, "hscrl_White", True,
                  "the manual White slider to look enabled")
        before = writes(program)
        drag(program, layout, "hscrl_White", 4600, 2800, 6500, right_to_left)
        program.wait_state(lambda s: s.device(WEBCAM)["writes"] > before, "a drag of White to reach the camera")
        writes_settled(program)
        # Another program switches automatic white balance on: the value is
        # the camera's now; the slider greys and takes no drag.
        camera.set(WHITE, "value", str(program.state().value(WHITE)))
        camera.change(WHITE, "mode", "auto")
        wait_look(program, layout, "follow-inactive-" + suffix, "hscrl_White", False,
                  "the White slider to grey once another program made it automatic")
        before = writes(program)
        drag(program, layout, "hscrl_White", program.state().value(WHITE), 2800, 6500, right_to_left)
        e2e.time.sleep(0.5)
        check(writes(program) == before, "a drag of the greyed White slider reached the camera")
        # Its Auto box still works: unticked, the camera is manual again and
        # the slider takes drags.
        program.click_at(layout.centre("chck_White"))
        program.wait_state(lambda s: s.mode(WHITE) == "manual", "unticking White's Auto box to make it manual")
        wait_look(program, layout, "follow-active-again-" + suffix, "hscrl_White", True,
                  "the White slider to look enabled again")
        before = writes(program)
        drag(program, layout, "hscrl_White", program.state().value(WHITE), 2800, 6500, right_to_left)
        program.wait_state(lambda s: s.device(WEBCAM)["writes"] > before,
                           "a drag of White to reach the camera once it is manual again")


def held():
    layout = e2e.MainLayout()
    folder = e2e.tempfile.mkdtemp(prefix="viveduza-e2e-follow.")
    camera = Camera(folder)
    program = e2e.Program(camera="sim:" + camera.path, home=folder)
    with program:
        # Another program's stream holds Contrast: read-only until let go.
        camera.change(CONTRAST, "grabbed", "yes")
        wait_look(program, layout, "follow-held", "hscrl_Contrast", False,
                  "the Contrast slider to grey while another program holds it")
        before = writes(program)
        drag(program, layout, "hscrl_Contrast", 32, 0, 64)
        e2e.time.sleep(0.5)
        check(writes(program) == before, "a drag of the held Contrast slider reached the camera")
        camera.change(CONTRAST, "grabbed", "no")
        wait_look(program, layout, "follow-let-go", "hscrl_Contrast", True,
                  "the Contrast slider to look enabled once it is let go")
        drag(program, layout, "hscrl_Contrast", 32, 0, 64)
        program.wait_state(lambda s: s.device(WEBCAM)["writes"] > before, "a drag of Contrast once it is let go")


def delay():
    """How long another program's change takes to show in its row: twenty
    changes of Brightness, each timed from the file renamed into place to
    the value box drawn anew."""
    layout = e2e.MainLayout()
    folder = e2e.tempfile.mkdtemp(prefix="viveduza-e2e-follow.")
    camera = Camera(folder)
    program = e2e.Program(camera="sim:" + camera.path, home=folder)
    with program:
        box = layout.rect("cedt_Brithtness")
        after_start, after_end = [], []
        for n in range(20):
            measured = timed(program, box, camera.prepare("VideoProcAmp_Brightness", "value", str(-20 - n)))
            check(measured is not None, "change %d did not show in the Brightness row" % n)
            after_start.append(measured[0])
            after_end.append(measured[1])
        # The rename is the change: it comes after mv starts and before it ends.
        line = ("another program's change to its row on the screen, %d changes: from mv's start median %.1f ms, "
                "worst %.1f ms; from mv's end median %.1f ms, worst %.1f ms" % (
                    len(after_start), statistics.median(after_start), max(after_start),
                    statistics.median(after_end), max(after_end)))
        print(line)
        with open(os.path.join(e2e.artifacts_dir(), "follow-delay.txt"), "w", encoding="utf-8") as f:
            f.write(line + "\n")


CASES = {
    "another_program_en": lambda: another_program("en_US.UTF-8", False, "en"),
    "another_program_he": lambda: another_program("he_IL.UTF-8", True, "he"),
    "held": held,
    "delay": delay,
}

if __name__ == "__main__":
    e2e.main(CASES)
