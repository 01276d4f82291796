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
}
print(" ".join("%s=%d,%d" % (name, x, y) for name, (x, y) in points.items()))
