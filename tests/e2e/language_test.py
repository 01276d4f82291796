#!/usr/bin/env python3
"""The interface language: a Hebrew user gets the mirrored layout and
Hebrew texts, an English user the left-to-right one.

Usage: language_test.py --program PATH [CASE...]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import viveduza_e2e as e2e  # noqa: E402
from viveduza_e2e import check  # noqa: E402


def shows_something(shot, rect):
    return len(shot.colours(*rect)) > 2


def hebrew_mirrors_the_layout():
    left_to_right = e2e.MainLayout()
    right_to_left = e2e.MainLayout(right_to_left=True)
    icon_ltr = left_to_right.rect("img_AppIcon")
    icon_rtl = right_to_left.rect("img_AppIcon")
    check(icon_rtl[0] > left_to_right.width // 2, "the mirrored icon should lie on the right")

    with e2e.Program(lang="en_US.UTF-8") as program:
        english = e2e.window_screenshot("main-window-en", program.window)
    with e2e.Program(lang="he_IL.UTF-8") as program:
        hebrew = e2e.window_screenshot("main-window-he", program.window)

    check(shows_something(english, icon_ltr), "in English there is no title-bar icon at the left")
    check(hebrew.region(*icon_rtl) == english.region(*icon_ltr),
          "in Hebrew the title-bar icon is not at the right")
    # The same control carries other words in Hebrew.
    for name in ("butn_OK", "butn_save", "butn_about", "hcata"):
        rect = right_to_left.rect(name)
        check(shows_something(hebrew, rect), "%s shows no text in Hebrew" % name)
        check(hebrew.region(*rect) != english.region(*left_to_right.rect(name)),
              "%s reads the same in Hebrew as in English" % name)


CASES = {
    "hebrew_mirrors_the_layout": hebrew_mirrors_the_layout,
}

if __name__ == "__main__":
    e2e.main(CASES)
