#!/usr/bin/env python3
"""Several cameras and cameras that come and go: the camera choice by mouse
and keyboard, and the disconnected state while the shown camera is
unplugged, in English and in Hebrew (mirrored).

The simulated cameras are described in a file that the program watches;
rewriting it unplugs and plugs in cameras while the window is open.

Usage: cameras_test.py --program PATH [CASE...]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import viveduza_e2e as e2e  # noqa: E402
from viveduza_e2e import check  # noqa: E402

LAPTOP_ID = "\\\\?\\usb#vid_04f2&pid_b6d9&mi_00#laptop0001"
WEBCAM_ID = "\\\\?\\usb#vid_1b3f&pid_2247&mi_00#webcam0001"


def camera(friendly, device_id, brightness, unplugged=False, latency=0):
    return "\n".join([
        "device",
        "friendly " + friendly,
        "display @device:pnp:%s#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global" % device_id,
        "latency %d" % latency,
        "property VideoProcAmp_Brightness min -64 max 64 step 1 default 0 caps manual value %d mode manual"
        % brightness,
        "property VideoProcAmp_Contrast min 0 max 64 step 1 default 32 caps manual value 32 mode manual",
        "property VideoProcAmp_Hue min -40 max 40 step 1 default 0 caps manual value 0 mode manual",
        "property VideoProcAmp_Saturation min 0 max 128 step 1 default 64 caps manual value 64 mode manual",
        "property VideoProcAmp_Sharpness min 0 max 6 step 1 default 3 caps manual value 3 mode manual",
        "property VideoProcAmp_Gamma min 72 max 500 step 1 default 100 caps manual value 100 mode manual",
        "property VideoProcAmp_WhiteBalance min 2800 max 6500 step 1 default 4600 caps auto,manual value 4600 mode auto",
        "property VideoProcAmp_Gain min 0 max 100 step 1 default 0 caps manual value 0 mode manual",
        "property CameraControl_Zoom min 100 max 500 step 1 default 100 caps manual value 100 mode manual",
        "property CameraControl_Focus min 0 max 250 step 5 default 0 caps auto,manual value 0 mode auto",
        "property CameraControl_Exposure min -13 max -1 step 1 default -6 caps auto,manual value -6 mode auto",
        "pin output flip mode 0",
    ] + (["unplugged"] if unplugged else [])) + "\n"


class Cameras:
    """The description file of two cameras: a built-in one, then a webcam."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "cameras.txt")
        self.write()

    def write(self, laptop_unplugged=False):
        # A slow built-in camera: a drag's writes are still on their way
        # when it is unplugged.
        text = camera("Laptop Camera", LAPTOP_ID, 20, laptop_unplugged, latency=300) + "\n" + \
            camera("HD USB Camera", WEBCAM_ID, 0)
        # A new file renamed over the old one, as the program expects.
        temporary = self.path + ".new"
        with open(temporary, "w", encoding="utf-8") as f:
            f.write(text)
        os.rename(temporary, self.path)


def chosen(program):
    """The camera the program remembers as chosen, from its per-user memory."""
    path = os.path.join(program.config, "Corvane", "VIveduza Property", "1.0", "Cameras.ini")
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError:
        return None
    section = None
    for line in lines:
        line = line.strip()
        if line.startswith("["):
            section = line
        elif section == "[Camera]" and line.startswith("Chosen="):
            # Device ids carry no character the file escapes.
            return line[len("Chosen="):]
    return None


def shows_text(shot, rect):
    return len(shot.colours(*rect)) > 2


def shows_warning(shot, rect):
    """The disconnected text is drawn in the warning red."""
    return any(r > 140 and g < 100 and b < 100 for r, g, b in shot.colours(*rect))


def thumb_centre(shot, rect):
    """Where a horizontal slider's thumb is drawn: the middle of the columns
    whose pixels, a little above the track, differ from the card behind."""
    x, y, w, h = rect
    row = y + h // 2 - e2e.SLIDER_THUMB_RADIUS + 2
    background = shot.pixel(x + 1, row)
    columns = [i for i in range(x, x + w) if shot.pixel(i, row) != background]
    return sum(columns) / len(columns) if columns else None


def start(lang, folder):
    cameras = Cameras(folder)
    program = e2e.Program(camera="sim:" + cameras.path, lang=lang, home=folder)
    return cameras, program


def shifted(rect):
    """Where a control (rectangle or point) of the profile card or below
    lies while the camera choice is shown: 60 pixels lower."""
    return (rect[0], rect[1] + 60) + tuple(rect[2:])


def choose_by_mouse_and_keyboard():
    layout = e2e.MainLayout()
    folder = e2e.tempfile.mkdtemp(prefix="viveduza-e2e-cameras.")
    cameras, program = start("en_US.UTF-8", folder)
    with program:
        shot = e2e.window_screenshot("two-cameras-en", program.window)
        check(shows_text(shot, layout.rect("comb_Camera")), "no camera choice with two cameras")
        check(shows_text(shot, shifted(layout.rect("butn_save"))),
              "the profile card did not move below the camera choice")

        # Mouse: open the list and take the second camera.
        program.click_at(layout.centre("comb_Camera"))
        program.click_at(layout.combo_item("comb_Camera", 1))
        e2e.wait_until(lambda: chosen(program) == WEBCAM_ID, "the webcam to be the chosen camera")
        # Its brightness row shows its own value: drag it and see the webcam change.
        before = program.state().device("HD USB Camera")["writes"]
        start_point = layout.slider_thumb("hscrl_Brightness", -64, 64, 0)
        start_point = (start_point[0], start_point[1] + 60)
        e2e.move_to(*program.point(start_point))
        e2e.press()
        e2e.move_in_steps(40, 0, 8)
        e2e.release()
        program.wait_state(lambda s: s.device("HD USB Camera")["writes"] > before,
                           "a write to the webcam after choosing it")
        check(program.state().device("Laptop Camera")["writes"] == 0,
              "the camera not shown was written to")

        # Keyboard: the list is focused after the choice; Up takes the first.
        program.click_at(layout.centre("comb_Camera"))
        e2e.key("Escape")
        e2e.key("Up")
        e2e.wait_until(lambda: chosen(program) == LAPTOP_ID, "Up to choose the laptop camera")
    cameras.write()


def disconnected(lang, right_to_left, suffix):
    layout = e2e.MainLayout(right_to_left=right_to_left)
    folder = e2e.tempfile.mkdtemp(prefix="viveduza-e2e-cameras.")
    cameras, program = start(lang, folder)
    with program:
        if suffix != "en":
            e2e.window_screenshot("two-cameras-" + suffix, program.window)
        state_rect = layout.rect("view_CameraState")
        shot = e2e.window_screenshot("before-unplug-" + suffix, program.window)
        check(not shows_warning(shot, state_rect), "a camera state is shown while it is plugged in")

        thumb = layout.slider_thumb("hscrl_Brightness", -64, 64, 20)
        if right_to_left:
            x, y, w, h = layout.rect("hscrl_Brightness")
            thumb = (x + w - (thumb[0] - x), thumb[1])

        # Unplugged in the middle of a drag of its brightness slider.
        e2e.move_to(*program.point((thumb[0], thumb[1] + 60)))
        e2e.press()
        e2e.move_in_steps(20, 0, 4)
        program.wait_state(lambda s: s.device("Laptop Camera")["writes"] > 0,
                           "the drag to reach the camera")
        # Moves made while the camera takes the drag's next value: their
        # write waits behind it, and the camera is gone before it is made.
        e2e.move_in_steps(10, 0, 2)
        slider = shifted(layout.rect("hscrl_Brightness"))

        def thumb_at_camera_value(name):
            """None, or how far the thumb is drawn from the camera's value."""
            value = int(program.state().device("Laptop Camera")["properties"]
                        ["VideoProcAmp_Brightness"]["value"])
            expected = layout.slider_thumb("hscrl_Brightness", -64, 64, value)[0]
            if right_to_left:
                expected = slider[0] + slider[2] - (expected - slider[0])
            drawn = thumb_centre(e2e.window_screenshot(name, program.window), slider)
            if drawn is not None and abs(drawn - expected) <= 2:
                return None
            return "the thumb is drawn at x=%s, the camera's %d is at x=%d" % (drawn, value, expected)
        cameras.write(laptop_unplugged=True)

        def unplugged_shown():
            image = e2e.window_screenshot("camera-unplugged-" + suffix, program.window)
            return image if shows_warning(image, state_rect) else None
        shot = e2e.wait_until(unplugged_shown, "the disconnected text")
        writes = program.state().device("Laptop Camera")["writes"]
        e2e.move_in_steps(20, 0, 4)
        e2e.release()
        # The slider stopped at the unplug, at the value the camera has
        # (writes on their way never reached it); the value box shows the
        # same row.
        faults = []

        def agrees():
            faults.append(thumb_at_camera_value("unplugged-after-drag-" + suffix))
            return faults[-1] is None
        try:
            e2e.wait_until(agrees, "", timeout=5)
        except e2e.Failure:
            raise e2e.Failure("after the drag of the unplugged camera's slider, " + faults[-1])
        # Every row disabled: the Save button and the brightness slider no
        # longer take input.
        e2e.move_to(*program.point((thumb[0], thumb[1] + 60)))
        e2e.press()
        e2e.move_in_steps(30, 0, 6)
        e2e.release()
        program.click_at(shifted(layout.centre("butn_save")))
        check(not program.dialogs(), "Save opened its dialog for a camera that is gone")
        check(program.state().device("Laptop Camera")["writes"] == writes,
              "the panel wrote to the unplugged camera")

        cameras.write(laptop_unplugged=False)

        def refilled():
            image = e2e.window_screenshot("after-replug-" + suffix, program.window)
            return image if not shows_warning(image, state_rect) else None
        e2e.wait_until(refilled, "the panel to fill again from the camera")
        e2e.move_to(*program.point((thumb[0], thumb[1] + 60)))
        e2e.press()
        e2e.move_in_steps(30, 0, 6)
        e2e.release()
        program.wait_state(lambda s: s.device("Laptop Camera")["writes"] > writes,
                           "a write to the camera plugged in again")


CASES = {
    "choose_by_mouse_and_keyboard": choose_by_mouse_and_keyboard,
    "disconnected_en": lambda: disconnected("en_US.UTF-8", False, "en"),
    "disconnected_he": lambda: disconnected("he_IL.UTF-8", True, "he"),
}

if __name__ == "__main__":
    e2e.main(CASES)
