#!/usr/bin/env python3
"""The "More" section of the setting panel on a simulated webcam with a
control of every form: scrolled to with the wheel and driven with the
pointer, reached and driven with the keyboard, an inactive control that the
camera makes active, the same in Hebrew, mirrored, and the section following
another program's changes.

Usage: more_section_test.py --program PATH [CASE...]
"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import viveduza_e2e as e2e  # noqa: E402
from viveduza_e2e import check  # noqa: E402

POWER_LINE = 0x00980918
DYNAMIC_FRAMERATE = 0x009a0903
LED_MODE = 0x0098f904
LED_FREQUENCY = 0x0098f905
ZOOM_STEPS = 0x0098f907
RESET = 0x0098f900

CAMERA = r"""device
friendly HD USB Camera
display @device:pnp:\\?\usb#vid_1b3f&pid_2247&mi_00#6&1f2e3d4c&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global
property VideoProcAmp_Brightness min -64 max 64 step 1 default 0 caps manual value 0 mode manual
property VideoProcAmp_Contrast min 0 max 64 step 1 default 32 caps manual value 32 mode manual
pin output flip mode 0
control 0x00980918 menu default 1 name Power Line Frequency
item 0 Disabled
item 1 50 Hz
item 2 60 Hz
control 0x009a0903 bool default 0 name Exposure, Dynamic Framerate
control 0x0098f904 menu default 0 name LED1 Mode
item 0 Off
item 1 On
item 3 Blink
control 0x0098f905 int min 0 max 255 default 100 inactive-unless 0x0098f904:3 name LED1 Frequency
control 0x0098f907 intmenu default 2 name Zoom Steps
item 1 2
item 2 5
item 3 13
control 0x0098f900 button name Reset Pan/Tilt
control 0x0098f90c int max 255 default 37 readonly name Sensor Temperature
control 0x0098f90d bool default 1 readonly name Privacy Shutter
control 0x0098f903 int64 max 1000000 name Timestamp
"""

# The rows the section shows, in the driver's order (the 64-bit control is
# left out), and the template each row's control takes its place from.
ROWS = [("combo", "more_Combo"), ("check", "more_Check"), ("combo", "more_Combo"),
        ("slider", "more_Slider"), ("combo", "more_Combo"), ("button", "more_Button"),
        ("text", "more_Text"), ("text", "more_Text")]
ROW_PITCH = 34        # panel/more_section.h
FIRST_ROW_GAP = 4
WHEEL_DOWN = "5"


class Section:
    """Where the section's rows stand in the window once the settings pane
    is scrolled to its end, from the shipped layout's templates."""

    def __init__(self, layout):
        self.layout = layout
        pane = layout.rect("scpn_setting")
        title = layout.rect("mcata")
        self.first_top = title[1] - pane[1] + title[3] + FIRST_ROW_GAP  # within the pane
        last_bottom = self.first_top + (len(ROWS) - 1) * ROW_PITCH + layout.rect("more_Text")[3]
        self.scroll = max(0, last_bottom - pane[3])

    def rect(self, row):
        template = self.layout.rect(ROWS[row][1])
        pane = self.layout.rect("scpn_setting")
        # A template stands at the top of the pane's content, as row 0 of no section.
        dy = self.first_top + row * ROW_PITCH - self.scroll
        return (template[0], pane[1] + (template[1] - pane[1]) + dy, template[2], template[3])

    def centre(self, row):
        x, y, w, h = self.rect(row)
        return (x + w // 2, y + h // 2)

    def combo_item(self, row, index):
        x, y, w, h = self.rect(row)
        return (x + w // 2, y + h + 2 + 1 + index * e2e.POPUP_ITEM_HEIGHT + e2e.POPUP_ITEM_HEIGHT // 2)

    def slider_point(self, row, fraction):
        x, y, w, h = self.rect(row)
        start = x + e2e.SLIDER_THUMB_RADIUS + 2
        end = x + w - e2e.SLIDER_THUMB_RADIUS - 2
        if self.layout.panel.right_to_left:
            start, end = end, start
        return (int(round(start + fraction * (end - start))), y + h // 2)


def camera_file(text=CAMERA, path=None):
    """Writes the description; an existing file is replaced whole, as
    another program's change to it is."""
    if path is None:
        path = os.path.join(tempfile.mkdtemp(prefix="viveduza-e2e-more."), "cameras.txt")
    with open(path + ".new", "w", encoding="utf-8") as f:
        f.write(text)
    os.rename(path + ".new", path)
    return path


def scroll_to_end(program, layout):
    e2e.move_to(*program.point(layout.centre("scpn_setting")))
    for _ in range(30):
        e2e.run("xdotool", "click", WHEEL_DOWN)


def control(program, control_id, attribute="value"):
    return program.state().control(control_id, attribute)


def click_until(program, point, condition, what):
    """Clicks until condition holds: the camera's answer that makes a control
    active reaches the window in its own time."""
    def attempt():
        program.click_at(point)
        time.sleep(0.2)
        return condition()
    e2e.wait_until(attempt, what, interval=0.1)


def choose(program, section, row, index, control_id, value, what):
    program.click_at(section.centre(row))
    program.click_at(section.combo_item(row, index))
    program.wait_state(lambda s: s.control(control_id) == value, what)


def pointer(lang, name):
    right_to_left = lang.startswith("he")
    layout = e2e.MainLayout(right_to_left=right_to_left)
    section = Section(layout)
    with e2e.Program(camera="sim:" + camera_file(), lang=lang) as program:
        scroll_to_end(program, layout)
        e2e.window_screenshot(name + "-scrolled", program.window)

        choose(program, section, 0, 2, POWER_LINE, 2, "Power Line Frequency at 60 Hz")
        program.click_at(section.centre(1))
        program.wait_state(lambda s: s.control(DYNAMIC_FRAMERATE) == 1, "the dynamic frame rate switched on")

        # Inactive: a click on the LED frequency's track changes nothing.
        writes = program.state().webcam()["writes"]
        program.click_at(section.slider_point(3, 0.9))
        e2e.window_screenshot(name + "-inactive", program.window)
        check(control(program, LED_FREQUENCY) == 100 and program.state().webcam()["writes"] == writes,
              "the inactive LED frequency took a click")
        # Blink makes it active; the click then moves it.
        choose(program, section, 2, 2, LED_MODE, 3, "LED1 Mode at Blink")
        click_until(program, section.slider_point(3, 0.9), lambda: control(program, LED_FREQUENCY) > 100,
                    "the LED frequency to take a click once active")

        choose(program, section, 4, 0, ZOOM_STEPS, 1, "Zoom Steps at its first item")
        program.click_at(section.centre(5))
        program.wait_state(lambda s: s.control(RESET, "presses") == 1, "the Reset button pressed once")
        e2e.window_screenshot(name + "-driven", program.window)


def pointer_en():
    pointer("C.UTF-8", "more-en")


def pointer_he():
    pointer("he_IL.UTF-8", "more-he")


def keyboard():
    layout = e2e.MainLayout()
    with e2e.Program(camera="sim:" + camera_file()) as program:
        # Focus on the Camera LED box (toggled twice: as it was), then back
        # into the pane: the last control of the section comes first.
        program.click_at(layout.centre("chck_Led"))
        program.click_at(layout.centre("chck_Led"))
        e2e.key("shift+Tab")  # the mirror box
        e2e.key("shift+Tab")  # Reset Pan/Tilt
        e2e.key("space")
        program.wait_state(lambda s: s.control(RESET, "presses") == 1, "Space to press Reset Pan/Tilt")
        e2e.window_screenshot("more-keyboard-reached", program.window)
        e2e.key("shift+Tab")  # Zoom Steps
        e2e.key("Down")
        program.wait_state(lambda s: s.control(ZOOM_STEPS) == 3, "Down to choose the next Zoom Steps item")
        e2e.key("shift+Tab")  # LED1 Mode: the inactive LED frequency is no stop
        e2e.key("End")
        program.wait_state(lambda s: s.control(LED_MODE) == 3, "End to choose Blink")
        e2e.key("Tab")  # now the LED frequency is one
        e2e.key("Right")
        program.wait_state(lambda s: s.control(LED_FREQUENCY) == 101, "Right to raise the LED frequency")
        e2e.key("shift+Tab", "shift+Tab")  # the dynamic frame rate
        e2e.key("space")
        program.wait_state(lambda s: s.control(DYNAMIC_FRAMERATE) == 1, "Space to switch the dynamic frame rate on")


def other_program():
    layout = e2e.MainLayout()
    section = Section(layout)
    path = camera_file()
    with e2e.Program(camera="sim:" + path) as program:
        scroll_to_end(program, layout)
        x, y, w, h = section.rect(0)
        before = e2e.window_screenshot("more-other-before", program.window).region(x, y, w, h)
        # Another program chooses 60 Hz and Blink: the combo box shows the
        # new item, and the LED frequency becomes active.
        camera_file(CAMERA.replace("menu default 1 name Power", "menu default 1 value 2 name Power")
                    .replace("menu default 0 name LED1", "menu default 0 value 3 name LED1"), path)
        e2e.wait_until(lambda: e2e.window_screenshot("more-other-after", program.window)
                       .region(x, y, w, h) != before, "the Power Line Frequency box to show another item")
        click_until(program, section.slider_point(3, 0.9), lambda: control(program, LED_FREQUENCY) > 100,
                    "the LED frequency, made active by another program, to take a click")
        # And back to 50 Hz: the box looks as it did.
        camera_file(CAMERA.replace("menu default 0 name LED1", "menu default 0 value 3 name LED1"), path)
        e2e.wait_until(lambda: e2e.window_screenshot("more-other-back", program.window)
                       .region(x, y, w, h) == before, "the Power Line Frequency box to show 50 Hz again")


if __name__ == "__main__":
    e2e.main({"pointer_en": pointer_en, "pointer_he": pointer_he, "keyboard": keyboard,
              "other_program": other_program})
