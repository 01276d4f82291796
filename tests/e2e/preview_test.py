#!/usr/bin/env python3
"""The preview on the simulated camera: the Preview button opens the
camera's picture beside the main window; its pixels follow the mirror and
Brightness; it follows the camera chosen, an unplug and a replug, and a
camera another program holds; minimised or closed it gives the camera back.
In English and in Hebrew (mirrored layout, picture as the camera sends it).

Usage: preview_test.py --program PATH [CASE...]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import viveduza_e2e as e2e  # noqa: E402
from viveduza_e2e import check  # noqa: E402
from setting_panel_test import drag_brightness_to_maximum  # noqa: E402

WEBCAM_ID = "\\\\?\\usb#vid_1b3f&pid_2247&mi_00#webcam0001"
LAPTOP_ID = "\\\\?\\usb#vid_04f2&pid_b6d9&mi_00#laptop0001"


def camera(friendly, device_id, brightness, extra=()):
    return "\n".join([
        "device",
        "friendly " + friendly,
        "display @device:pnp:%s#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global" % device_id,
        "property VideoProcAmp_Brightness min -64 max 64 step 1 default 0 caps manual value %d mode manual"
        % brightness,
        "pin output flip mode 0",
        "format yuyv 640x480 30",
    ] + list(extra)) + "\n"


class Description:
    """A description file the program watches; rewriting it plugs, unplugs
    and lets go of cameras."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "cameras.txt")

    def write(self, *cameras):
        temporary = self.path + ".new"
        with open(temporary, "w", encoding="utf-8") as f:
            f.write("\n".join(cameras))
        os.rename(temporary, self.path)


def program_with(folder, lang, description=None):
    program = e2e.Program(camera="sim:" + description.path if description else "sim",
                          lang=lang, home=folder)
    program.stats_path = os.path.join(folder, "preview-stats.txt")
    program.env["VIVEDUZA_PREVIEW_STATS"] = program.stats_path
    return program


def stream_ends(program):
    """How many streams have ended (and written their counts)."""
    try:
        with open(program.stats_path, encoding="utf-8") as f:
            return [line.split() for line in f if line.strip()]
    except OSError:
        return []


def open_preview(program, layout):
    program.click_at(layout.centre("butn_Preview"))
    return program.wait_dialog("the preview window")


class Picture:
    """The preview's picture area in a screenshot of its window: below its
    title bar, the test pattern's eight bars across it."""

    TITLE = 40

    def __init__(self, shot):
        self.shot = shot
        self.x, self.y, self.w, self.h = 0, 0, shot.width, shot.height

    def bar(self, index):
        """The mean colour of the middle of bar `index` (0 is the left one)."""
        width = self.w // 8
        x = self.x + index * width + width // 4
        y = self.y + self.TITLE + (self.h - self.TITLE) // 4
        pixels = self.shot.region(x, y, max(1, width // 2), 6)
        return tuple(sum(p[c] for p in pixels) // len(pixels) for c in range(3))

    def band(self):
        """The pixels of the moving square's band, below the bars."""
        y = self.y + self.TITLE + (self.h - self.TITLE) * 7 // 8
        return self.shot.region(self.x, y, self.w, 2)

    def text(self):
        """Light pixels where the bars are (none of them is that light): the
        state text."""
        height = (self.h - self.TITLE) * 3 // 4
        return [p for p in self.shot.region(self.x, self.y + self.TITLE, self.w, height)
                if min(p) > 200]


def near(colour, wanted, tolerance=24):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


GREY = (191, 191, 191)  # the 75 % white bar
BLACK = (0, 0, 0)


def wait_picture(preview, what, condition, name):
    def looks():
        picture = Picture(e2e.window_screenshot(name, preview))
        return picture if condition(picture) else None
    return e2e.wait_until(looks, what)


def bars(mirrored=False):
    left, right = (BLACK, GREY) if mirrored else (GREY, BLACK)
    return lambda p: near(p.bar(0), left) and near(p.bar(7), right)


def picture_follows_the_controls(lang, right_to_left, suffix):
    layout = e2e.MainLayout(right_to_left=right_to_left)
    folder = e2e.tempfile.mkdtemp(prefix="viveduza-e2e-preview.")
    with program_with(folder, lang) as program:
        preview = open_preview(program, layout)
        wait_picture(preview, "the test pattern in the preview", bars(), "preview-bars-" + suffix)
        e2e.screenshot("preview-" + suffix)

        # Beside the main window, inside the work area: to the right, or to
        # the left in a right-to-left layout.
        mx, my, mw, mh = e2e.geometry(program.window)
        px, py, pw, ph = e2e.geometry(preview)
        wx, wy, ww, wh = e2e.work_area()
        if right_to_left:
            check(px + pw <= mx, "the preview is not left of the main window")
        else:
            check(px >= mx + mw, "the preview is not right of the main window")
        check(wx <= px and px + pw <= wx + ww and wy <= py and py + ph <= wy + wh,
              "the preview is outside the work area")
        check(abs((pw * 480) - (ph - Picture.TITLE) * 640) <= 640,
              "the picture area is not 4:3: %dx%d" % (pw, ph - Picture.TITLE))

        # The square moves: the picture is live.
        first = Picture(e2e.window_screenshot("preview-frame-a-" + suffix, preview)).band()
        e2e.wait_until(
            lambda: Picture(e2e.window_screenshot("preview-frame-b-" + suffix, preview)).band()
            != first,
            "the next frames to move the square")

        # The mirror acts on the camera, which sends the picture mirrored.
        program.click_at(layout.centre("chck_Mirror"))
        wait_picture(preview, "the mirrored picture", bars(mirrored=True),
                     "preview-mirrored-" + suffix)

        # Brightness to its maximum: the black bar (now on the left) lights up.
        if not right_to_left:
            drag_brightness_to_maximum(program, layout)
            wait_picture(preview, "a brighter picture", lambda p: min(p.bar(0)) > 100,
                         "preview-bright-" + suffix)

        # Its own close button (mirrored to the left in a right-to-left layout).
        close = preview_close_button(preview, right_to_left)
        program.click_at(close, preview)
        e2e.wait_until(lambda: not program.dialogs(), "the preview to close")
        ended = e2e.wait_until(lambda: stream_ends(program), "the stream's counts at its end")
        shown = int(ended[-1][ended[-1].index("shown") + 1])
        check(shown > 0, "no frame was shown: %r" % ended)


def preview_close_button(window, right_to_left):
    """The close button of the preview, relative to its window."""
    _, _, w, _ = e2e.geometry(window)
    return (22, 20) if right_to_left else (w - 22, 20)


def follows_the_camera_chosen_unplugged_and_back():
    layout = e2e.MainLayout()
    folder = e2e.tempfile.mkdtemp(prefix="viveduza-e2e-preview.")
    description = Description(folder)
    laptop = camera("Laptop Camera", LAPTOP_ID, 20)
    webcam = camera("HD USB Camera", WEBCAM_ID, 0)
    description.write(laptop, webcam)
    with program_with(folder, "en_US.UTF-8", description) as program:
        preview = open_preview(program, layout)
        # The laptop camera is shown first; its brightness raises the grey bar.
        brighter = lambda p: p.bar(0)[0] > GREY[0] + 20 and near(p.bar(7), (45, 45, 45), 30)
        wait_picture(preview, "the laptop camera's brighter picture", brighter, "preview-laptop")

        program.click_at(layout.centre("comb_Camera"))
        program.click_at(layout.combo_item("comb_Camera", 1))
        wait_picture(preview, "the webcam's picture after choosing it", bars(), "preview-webcam")

        description.write(laptop, camera("HD USB Camera", WEBCAM_ID, 0, ["unplugged"]))
        shot = wait_picture(preview, "Disconnected in the preview",
                            lambda p: p.text() and not near(p.bar(0), GREY), "preview-unplugged")
        check(not near(shot.bar(7), GREY) and len(set(shot.band())) <= 2,
              "something of the picture stays after the unplug")

        description.write(laptop, webcam)
        wait_picture(preview, "the picture again after the replug", bars(), "preview-replugged")


def busy_then_free_and_minimised():
    layout = e2e.MainLayout()
    folder = e2e.tempfile.mkdtemp(prefix="viveduza-e2e-preview.")
    description = Description(folder)
    held = camera("HD USB Camera", WEBCAM_ID, 0, ["held-by guvcview"])
    description.write(held)
    with program_with(folder, "en_US.UTF-8", description) as program:
        preview = open_preview(program, layout)
        wait_picture(preview, "the in-use text", lambda p: p.text() and not near(p.bar(0), GREY),
                     "preview-in-use")
        e2e.window_screenshot("preview-in-use-named", preview)
        description.write(camera("HD USB Camera", WEBCAM_ID, 0))
        wait_picture(preview, "the picture once the other program lets go", bars(), "preview-free")

        ended = len(stream_ends(program))
        e2e.run("xdotool", "windowminimize", str(preview))
        e2e.wait_until(lambda: len(stream_ends(program)) > ended,
                       "the stream to end while the preview is minimised")
        e2e.run("xdotool", "windowactivate", str(preview), check_status=False)
        e2e.wait_until(lambda: e2e.map_state(preview) == "IsViewable", "the preview to be restored")
        wait_picture(preview, "the picture again after the restore", bars(), "preview-restored")


CASES = {
    "picture_en": lambda: picture_follows_the_controls("en_US.UTF-8", False, "en"),
    "picture_he": lambda: picture_follows_the_controls("he_IL.UTF-8", True, "he"),
    "follows_camera": follows_the_camera_chosen_unplugged_and_back,
    "busy_and_minimised": busy_then_free_and_minimised,
}

if __name__ == "__main__":
    e2e.main(CASES)
