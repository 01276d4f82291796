#!/usr/bin/env python3
"""The setting panel on the simulated webcam: a slider moved with the real
pointer, an auto box, the Default button and the Mirror box reach the
camera; without a camera the panel stays empty and writes nothing.

Usage: setting_panel_test.py --program PATH [CASE...]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import viveduza_e2e as e2e  # noqa: E402
from viveduza_e2e import check  # noqa: E402

BRIGHTNESS = "VideoProcAmp_Brightness"
WHITE_BALANCE = "VideoProcAmp_WhiteBalance"

# The three virtual devices of the capture driver, which the panel skips.
VIRTUAL_DEVICES_ONLY = """\
device
friendly Corvane Virtual Camera Driver
display @device:sw:{860bb310-5d01-11d0-bd3b-00a0c911ce86}\\{6f0e4c5a-2b8d-4f8e-9a51-3c7d0e2b1a01}
property VideoProcAmp_Brightness min 0 max 255 default 128 caps manual
pin output flip
device
friendly Tarsi-x Virtual Capture
display @device:sw:{860bb310-5d01-11d0-bd3b-00a0c911ce86}\\{6f0e4c5a-2b8d-4f8e-9a51-3c7d0e2b1a02}
property VideoProcAmp_Brightness min 0 max 255 default 128 caps manual
pin output flip
device
friendly Corvane Webcam Sharing Manager
display @device:sw:{860bb310-5d01-11d0-bd3b-00a0c911ce86}\\{6f0e4c5a-2b8d-4f8e-9a51-3c7d0e2b1a03}
property VideoProcAmp_Brightness min 0 max 255 default 128 caps manual
pin output flip
"""


def drag_brightness_to_maximum(program, layout):
    """Drags the Brightness thumb to the right end; checks the value on the
    way and at the end. The webcam's Brightness runs from -64 to 64."""
    state = program.state()
    props = state.webcam()["properties"][BRIGHTNESS]
    low, high, value = int(props["min"]), int(props["max"]), int(props["value"])
    e2e.move_to(*program.point(layout.slider_thumb("hscrl_Brightness", low, high, value)))
    e2e.press()
    e2e.move_in_steps(40, 0, 4)
    # Every step is written at once, while the button is still down.
    between = program.wait_state(
        lambda s: value < s.value(BRIGHTNESS) < high and s.mode(BRIGHTNESS) == "manual",
        "Brightness to rise above %d during the drag" % value)
    e2e.move_in_steps(400, 0, 8)
    program.wait_state(lambda s: s.value(BRIGHTNESS) == high,
                       "Brightness to reach %d at the right end" % high)
    e2e.release()
    return between


def value_boxes_match(shot, layout, first, second):
    ax, ay, w, h = layout.rect(first)
    bx, by, _, _ = layout.rect(second)
    return shot.region(ax, ay, w, h) == shot.region(bx, by, w, h)


def slider_drag():
    layout = e2e.MainLayout()
    with e2e.Program() as program:
        # Brightness shows 0 and Saturation 64 at the start.
        shot = e2e.window_screenshot("panel-filled", program.window)
        check(not value_boxes_match(shot, layout, "cedt_Brithtness", "cedt_Saturation"),
              "the Brightness and Saturation boxes look alike before the drag")
        writes = program.state().webcam()["writes"]

        drag_brightness_to_maximum(program, layout)
        state = program.state()
        check(state.mode(BRIGHTNESS) == "manual", "Brightness is not in manual mode")
        check(state.webcam()["writes"] > writes + 1, "the drag wrote once or not at all")
        # Now both boxes read 64.
        e2e.wait_until(
            lambda: value_boxes_match(e2e.window_screenshot("panel-brightness-64", program.window),
                                      layout, "cedt_Brithtness", "cedt_Saturation"),
            "the Brightness box to show 64 like the Saturation box")
        untouched = [p for p, v in state.webcam()["properties"].items()
                     if p != BRIGHTNESS and v["value"] != v["default"]]
        check(not untouched, "the drag changed other properties: %r" % untouched)


def auto_box():
    layout = e2e.MainLayout()
    with e2e.Program() as program:
        state = program.state()
        check(state.mode(WHITE_BALANCE) == "auto", "White balance does not start automatic")
        value = state.value(WHITE_BALANCE)
        program.click_at(layout.centre("chck_White"))
        program.wait_state(lambda s: s.mode(WHITE_BALANCE) == "manual"
                           and s.value(WHITE_BALANCE) == value,
                           "clearing the auto box to make White balance manual at %d" % value)
        e2e.window_screenshot("panel-white-balance-manual", program.window)
        program.click_at(layout.centre("chck_White"))
        program.wait_state(lambda s: s.mode(WHITE_BALANCE) == "auto",
                           "checking the auto box to make White balance automatic")
        check(program.state().value(WHITE_BALANCE) == value,
              "switching to automatic changed the value")


def default_button():
    layout = e2e.MainLayout()
    with e2e.Program() as program:
        drag_brightness_to_maximum(program, layout)
        program.click_at(layout.centre("chck_White"))
        program.wait_state(lambda s: s.mode(WHITE_BALANCE) == "manual", "White balance manual")
        program.click_at(layout.centre("chck_Mirror"))
        program.wait_state(lambda s: s.webcam()["pins"][0]["mode"] == 1, "the mirror pin set")

        program.click_at(layout.centre("butn_Default"))

        def restored(state):
            for prop in state.webcam()["properties"].values():
                automatic = "auto" in prop["caps"]
                if prop["value"] != prop["default"]:
                    return False
                if prop["mode"] != ("auto" if automatic else "manual"):
                    return False
            return all(pin["mode"] == 0 for pin in state.webcam()["pins"])
        program.wait_state(restored, "every property at its default, automatic where it can "
                           "be, and the pins unmirrored")
        shot = e2e.window_screenshot("panel-defaults", program.window)
        check(not value_boxes_match(shot, layout, "cedt_Brithtness", "cedt_Saturation"),
              "the Brightness box does not show its default again")


def mirror_box():
    layout = e2e.MainLayout()
    with e2e.Program() as program:
        before = program.state()
        check([p["mode"] for p in before.webcam()["pins"]] == [0, 0], "pins start mirrored")
        program.click_at(layout.centre("chck_Mirror"))
        # Every pin is written; the one that cannot flip refuses the bit.
        program.wait_state(lambda s: [p["mode"] for p in s.webcam()["pins"]] == [1, 0],
                           "the flip-capable pin to be mirrored")
        program.click_at(layout.centre("chck_Mirror"))
        state = program.wait_state(lambda s: [p["mode"] for p in s.webcam()["pins"]] == [0, 0],
                                   "the pin to be unmirrored")
        for device in state.devices[:3]:
            check(device["writes"] == 0, "%s was written to" % device["friendly"])


def no_camera():
    layout = e2e.MainLayout()
    folder = e2e.tempfile.mkdtemp(prefix="viveduza-e2e-cameras.")
    description = os.path.join(folder, "virtual-only.txt")
    with open(description, "w") as f:
        f.write(VIRTUAL_DEVICES_ONLY)
    try:
        with e2e.Program(camera="sim:" + description) as program:
            shot = e2e.window_screenshot("panel-no-camera", program.window)
            # Every value box shows the same disabled 0.
            check(value_boxes_match(shot, layout, "cedt_Brithtness", "cedt_Saturation"),
                  "the value boxes differ without a camera")
            lx, ly, lw, lh = layout.rect("Brightness")
            check(len(shot.colours(lx, ly, lw, lh)) == 1, "the Brightness label is shown")

            # Nothing the user does reaches any device.
            point = layout.slider_thumb("hscrl_Brightness", 0, 1, 0)
            e2e.move_to(*program.point(point))
            e2e.press()
            e2e.move_in_steps(120, 0, 4)
            e2e.release()
            for control in ("chck_White", "chck_Mirror", "butn_Default"):
                program.click_at(layout.centre(control))
            # The About dialog opening shows the clicks before it were handled.
            program.click_at(layout.centre("butn_about"))
            program.wait_dialog("the About dialog")
            state = program.state()
            check(len(state.devices) == 3, "the description gave %d devices" % len(state.devices))
            for device in state.devices:
                check(device["writes"] == 0, "%s was written to" % device["friendly"])
    finally:
        e2e.shutil.rmtree(folder, ignore_errors=True)


CASES = {
    "slider_drag": slider_drag,
    "auto_box": auto_box,
    "default_button": default_button,
    "mirror_box": mirror_box,
    "no_camera": no_camera,
}

if __name__ == "__main__":
    e2e.main(CASES)
