"""Prints the points the in-VM program check clicks, relative to the main
window, from the shipped layouts (as the end-to-end tests work them out):
NAME=X,Y words on one line. Usage: points.py BUILD_DIR"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e"))
import viveduza_e2e as e2e  # noqa: E402

e2e._program = os.path.join(sys.argv[1], "bin", "viveduza-property")
layout = e2e.MainLayout()
points = {
    # The emulated webcam's Brightness is -64..64 at 0.
    "brightness_thumb": layout.slider_thumb("hscrl_Brightness", -64, 64, 0),
    "white_auto": layout.centre("chck_White"),
    "preview_button": layout.centre("butn_Preview"),
    # Where another process's -30 puts the thumb: a click there takes the
    # keyboard and moves nothing.
    "brightness_thumb_at_minus_30": layout.slider_thumb("hscrl_Brightness", -64, 64, -30),
    "default_button": layout.centre("butn_Default"),
    # A label in the settings pane: the wheel there scrolls the pane.
    "pane_spot": layout.centre("Contrast"),
}
# Rectangles as two points: the top left corner and the size.
def rectangle(name, rect):
    points[name] = rect[:2]
    points[name + "_size"] = rect[2:]


rectangle("brightness_box", layout.rect("cedt_Brithtness"))
# The Exposure row once the pane is scrolled by four wheel steps.
SCROLLED = 4 * 48
def scrolled(rect):
    return (rect[0], rect[1] - SCROLLED) + tuple(rect[2:])


rectangle("exposure_slider", scrolled(layout.rect("hscrl_Exposure")))
points["exposure_track"] = scrolled(layout.centre("hscrl_Exposure"))
points["exposure_auto"] = scrolled(layout.centre("chck_Exposure"))
print(" ".join("%s=%d,%d" % (name, x, y) for name, (x, y) in points.items()))
