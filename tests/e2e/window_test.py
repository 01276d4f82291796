#!/usr/bin/env python3
"""The main window under a real window manager: placement in the work area,
the cut corners, dragging by the title bar, the resize grip, the window
buttons, the About dialog and the single instance.

Usage: window_test.py --program PATH [CASE...]
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import viveduza_e2e as e2e  # noqa: E402
from viveduza_e2e import check  # noqa: E402

# Row y of each cut top corner is this many pixels wide.
CORNER_CUTS = (5, 3, 2, 1, 1)


def expected_centre(size, area):
    x, y, w, h = area
    return (x + (w - size[0]) // 2, y + (h - size[1]) // 2)


def placement():
    layout = e2e.MainLayout()
    area = e2e.work_area()
    check(area[1] > 0, "the test panel should have moved the work area down: %r" % (area,))
    with e2e.Program() as program:
        x, y, w, h = e2e.geometry(program.window)
        check((w, h) == (layout.width, layout.height),
              "window size %dx%d, layout says %dx%d" % (w, h, layout.width, layout.height))
        check((x, y) == expected_centre((w, h), area),
              "window at (%d, %d), not centred in the work area %r" % (x, y, area))

        shot = e2e.screenshot("window-placement")
        background = shot.pixel(x - 20, y + 2)
        check(shot.pixel(x + w + 20, y + 2) == background, "the desktop is not one colour")
        for row, cut in enumerate(CORNER_CUTS):
            for column in range(cut):
                check(shot.pixel(x + column, y + row) == background,
                      "top-left corner pixel (%d, %d) is drawn" % (column, row))
                check(shot.pixel(x + w - 1 - column, y + row) == background,
                      "top-right corner pixel (%d, %d) is drawn" % (w - 1 - column, row))
            check(shot.pixel(x + cut, y + row) != background,
                  "pixel (%d, %d) inside the top-left cut is missing" % (cut, row))
            check(shot.pixel(x + w - 1 - cut, y + row) != background,
                  "pixel (%d, %d) inside the top-right cut is missing" % (w - 1 - cut, row))
        for corner in ((x, y + h - 1), (x + w - 1, y + h - 1)):
            check(shot.pixel(*corner) != background, "bottom corner %r is cut" % (corner,))


def title_bar_drag():
    layout = e2e.MainLayout()
    area = e2e.work_area()
    bar = layout.rect("DlgTitleBar")
    title = layout.rect("view_title")
    minimize = layout.rect("Button_Minimize")
    empty_bar = ((title[0] + title[2] + minimize[0]) // 2, bar[1] + bar[3] // 2)
    # The empty part of the bar and the title text on it both drag the window.
    presses = [("the empty title bar", empty_bar), ("the title text", layout.centre("view_title"))]

    def wait_at(expected, what):
        e2e.wait_until(lambda: e2e.geometry(program.window) == expected,
                       "%s: the window at %r (it is at %r)"
                       % (what, expected, e2e.geometry(program.window)))

    with e2e.Program() as program:
        for what, point in presses:
            start = e2e.geometry(program.window)
            e2e.move_to(*program.point(point))
            e2e.press()
            e2e.move_in_steps(-130, 70, 7)
            moved = (start[0] - 130, start[1] + 70) + start[2:]
            wait_at(moved, "a drag on " + what)
            # A quick flick puts the pointer outside the window before the
            # window catches up; the drag holds the pointer all the same.
            e2e.move_by(250, 120)
            moved = (moved[0] + 250, moved[1] + 120) + start[2:]
            wait_at(moved, "a fast move during a drag on " + what)
            e2e.move_in_steps(-120, -120, 4)
            moved = (moved[0] - 120, moved[1] - 120) + start[2:]
            wait_at(moved, "the pointer going back during a drag on " + what)
            e2e.release()
            e2e.move_by(40, 40)
            # Once a later click has reached the camera, the moves before it
            # have been handled.
            pins = program.state().webcam()["pins"][0]["mode"]
            program.click_at(layout.centre("chck_Mirror"))
            program.wait_state(lambda s: s.webcam()["pins"][0]["mode"] != pins,
                               "a Mirror click after the drag")
            check(e2e.geometry(program.window) == moved,
                  "the window moved after the release of " + what)

        # While dragging, the pointer stays inside the work area; the
        # release frees it.
        start = e2e.geometry(program.window)
        press_at = program.point(empty_bar)
        e2e.move_to(*press_at)
        e2e.press()
        e2e.move_by(0, -600)
        e2e.wait_until(lambda: e2e.pointer()[1] == area[1],
                       "the pointer to stop at the top of the work area (it is at %r)"
                       % (e2e.pointer(),))
        wait_at((start[0], start[1] + area[1] - press_at[1]) + start[2:],
                "a drag against the top of the work area")
        e2e.release()
        e2e.move_by(0, -10)
        e2e.wait_until(lambda: e2e.pointer()[1] == area[1] - 10,
                       "the pointer to leave the work area after the drag (it is at %r)"
                       % (e2e.pointer(),))


def grip_minimum():
    layout = e2e.MainLayout()
    with e2e.Program() as program:
        x, y, w, h = e2e.geometry(program.window)
        e2e.move_to(*program.point(layout.centre("resize")))
        e2e.press()
        e2e.move_in_steps(-40, -30, 4)
        e2e.wait_until(lambda: e2e.geometry(program.window) == (x, y, w - 40, h - 30),
                       "the grip to make the window %dx%d (it is %r)"
                       % (w - 40, h - 30, e2e.geometry(program.window)))
        e2e.move_in_steps(-300, -300, 6)
        e2e.wait_until(lambda: e2e.geometry(program.window) == (x, y, 600, 400),
                       "the window to stop at 600 x 400 (it is %r)" % (e2e.geometry(program.window),))
        e2e.release()
        e2e.screenshot("window-smallest")


def shape_extents(window):
    """The size of a window's bounding shape, as WIDTHxHEIGHT."""
    for line in e2e.run("xwininfo", "-shape", "-id", str(window)).splitlines():
        if "Window shape extents:" in line:
            return line.split(":", 1)[1].split("+", 1)[0].strip()
    return ""


class Busy:
    """A busy machine for the program: it shares one processor with three
    others that never sleep. Only that one processor is loaded, so tests
    side by side are left their share."""

    def __init__(self, process):
        self.cpu = max(os.sched_getaffinity(0))
        self.hogs = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(3)]
        for hog in self.hogs:
            os.sched_setaffinity(hog.pid, {self.cpu})
        for task in os.listdir("/proc/%d/task" % process.pid):
            os.sched_setaffinity(int(task), {self.cpu})

    def stop(self):
        for hog in self.hogs:
            hog.kill()
            hog.wait()


def mirrored_grip_under_load():
    """50 drags in a row of the mirrored grip (bottom left) on a busy
    machine, out and back by (100, 50): each ends under the pointer, the
    window's shape follows its size, and the title bar's drag after it
    moves the window without resizing it."""
    drags = 50
    faults = []
    with e2e.Program(lang="he_IL.UTF-8") as program:
        busy = Busy(program.process)
        try:
            for number in range(drags):
                x, y, w, h = e2e.geometry(program.window)
                e2e.move_to(x + 8, y + h - 8)  # the grip, mirrored into the bottom-left corner
                e2e.press()
                dx, dy = (-100, 50) if number % 2 == 0 else (100, -50)
                e2e.move_in_steps(dx, dy, 5)
                e2e.release()
                resized = (x + dx, y, w - dx, h + dy)
                try:
                    e2e.wait_until(lambda: e2e.geometry(program.window) == resized, "", timeout=5)
                    e2e.wait_until(lambda: shape_extents(program.window) == "%dx%d" % resized[2:],
                                   "", timeout=5)
                except e2e.Failure:
                    faults.append("drag %d: window %r, shape %s; the pointer asked for %r"
                                  % (number + 1, e2e.geometry(program.window),
                                     shape_extents(program.window), resized))
                    continue
                for step in ((20, 10), (-20, -10)):
                    start = e2e.geometry(program.window)
                    e2e.move_to(start[0] + start[2] // 2, start[1] + 12)
                    e2e.press()
                    e2e.move_in_steps(step[0], step[1], 3)
                    e2e.release()
                    moved = (start[0] + step[0], start[1] + step[1]) + start[2:]
                    try:
                        e2e.wait_until(lambda: e2e.geometry(program.window) == moved, "", timeout=5)
                    except e2e.Failure:
                        faults.append("the title bar after drag %d: window %r, not %r"
                                      % (number + 1, e2e.geometry(program.window), moved))
                        break
        finally:
            busy.stop()
    print("%d mirrored grip drags on a busy machine, %d faults" % (drags, len(faults)))
    check(not faults, "; ".join(faults))


def minimise():
    layout = e2e.MainLayout()
    with e2e.Program() as program:
        program.click_at(layout.centre("Button_Minimize"))
        e2e.wait_until(lambda: "_NET_WM_STATE_HIDDEN" in e2e.net_wm_state(program.window)
                       or e2e.map_state(program.window) != "IsViewable",
                       "the window to be minimised")
        check(program.process.poll() is None, "minimising ended the program")


def maximise_and_restore():
    layout = e2e.MainLayout()
    area = e2e.work_area()
    maximised = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
    with e2e.Program() as program:
        normal = e2e.geometry(program.window)
        program.click_at(layout.centre("butnrestore"))
        e2e.wait_until(lambda: maximised <= e2e.net_wm_state(program.window),
                       "the window to be maximised")
        e2e.wait_until(lambda: e2e.geometry(program.window) == area,
                       "the maximised window to fill the work area %r (it is %r)"
                       % (area, e2e.geometry(program.window)))
        big = e2e.MainLayout(size=area[2:])

        # A maximised window is neither dragged nor resized.
        for grip in ("DlgTitleBar", "resize"):
            point = big.centre(grip)
            if grip == "DlgTitleBar":
                point = (big.rect("view_title")[0] + big.rect("view_title")[2] + 20, point[1])
            e2e.move_to(*program.point(point))
            e2e.press()
            e2e.move_in_steps(-50, -50, 5)
            e2e.release()
        pins = program.state().webcam()["pins"][0]["mode"]
        program.click_at(big.centre("chck_Mirror"))
        program.wait_state(lambda s: s.webcam()["pins"][0]["mode"] != pins,
                           "a Mirror click after the presses")
        e2e.screenshot("window-maximised")
        check(e2e.geometry(program.window) == area, "a maximised window was moved or resized")
        check(maximised <= e2e.net_wm_state(program.window), "the window is no longer maximised")

        program.click_at(big.centre("butnrestore"))
        e2e.wait_until(lambda: not (maximised & e2e.net_wm_state(program.window)),
                       "the window to be restored")
        e2e.wait_until(lambda: e2e.geometry(program.window) == normal,
                       "the restored window back at %r (it is %r)"
                       % (normal, e2e.geometry(program.window)))


def closing_buttons():
    layout = e2e.MainLayout()
    for button in ("butn_close", "butn_OK"):
        with e2e.Program() as program:
            writes = program.state().webcam()["writes"]
            program.click_at(layout.centre(button))
            status = program.wait_exit()
            check(status == 0, "%s ended the program with %d" % (button, status))
            check(program.state().webcam()["writes"] == writes,
                  "%s wrote to the camera" % button)
            check(not os.path.exists(program.profile_path), "%s wrote a profile file" % button)


def about_dialog():
    layout = e2e.MainLayout()
    about = e2e.Layout("about.aui")
    with e2e.Program() as program:
        program.click_at(layout.centre("butn_about"))
        dialog = program.wait_dialog("the About dialog")
        mx, my, mw, mh = e2e.geometry(program.window)
        dx, dy, dw, dh = e2e.geometry(dialog)
        check((dw, dh) == (about.width, about.height), "About is %dx%d" % (dw, dh))
        check((dx, dy) == (mx + (mw - dw) // 2, my + (mh - dh) // 2),
              "About at (%d, %d) is not centred on the main window" % (dx, dy))

        # A second About click opens nothing. A Mirror click after it shows
        # that the program has handled that click.
        pins = program.state().webcam()["pins"][0]["mode"]
        program.click_at(layout.centre("butn_about"))
        program.click_at(layout.centre("chck_Mirror"))
        program.wait_state(lambda s: s.webcam()["pins"][0]["mode"] != pins,
                           "the Mirror click after the second About click")
        check(len(program.dialogs()) == 1,
              "%d dialog windows after a second About click" % len(program.dialogs()))

        shot = e2e.window_screenshot("about-dialog", dialog)
        vx, vy, vw, vh = about.rect("view_version_number")
        check(len(shot.colours(vx, vy, vw, vh)) > 2, "the version text is empty")
        px, py, pw, ph = about.rect("view_product")
        check(len(shot.colours(px, py, pw, ph)) > 2, "the product name is empty")

        # Escape closes it, as its close button would.
        program.click_at(about.centre("img_Logo"), window=dialog)
        e2e.wait_until(lambda: e2e.active_window() == dialog, "the About dialog to be active")
        e2e.key("Escape")
        e2e.wait_until(lambda: not program.dialogs(), "Escape to close the About dialog")
        check(program.process.poll() is None, "Escape ended the program")

        program.click_at(layout.centre("butn_about"))
        dialog = program.wait_dialog("the About dialog to open again")
        program.click_at(about.centre("butn_OK"), window=dialog)
        e2e.wait_until(lambda: not program.dialogs(), "the About dialog's OK to close it")


def second_instance():
    with e2e.Program() as program:
        # Another program's window takes the focus first.
        other = subprocess.Popen(["xmessage", "-center", "another window"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            e2e.wait_until(lambda: e2e.active_window() not in (0, program.window),
                           "another window to become active")
            second = program.spawn()
            try:
                status = second.wait(timeout=e2e.POLL_SECONDS)
            except subprocess.TimeoutExpired:
                second.kill()
                second.wait()
                raise e2e.Failure("the second copy did not end")
            check(status == 0, "the second copy ended with %d" % status)
            e2e.wait_until(lambda: e2e.active_window() == program.window,
                           "the first copy's window to become active")
            check(program.process.poll() is None, "the first copy ended")
            check(len(program.windows()) == 1, "more than one window is shown")
        finally:
            other.terminate()
            other.wait()


CASES = {
    "placement": placement,
    "title_bar_drag": title_bar_drag,
    "grip_minimum": grip_minimum,
    "mirrored_grip_under_load": mirrored_grip_under_load,
    "minimise": minimise,
    "maximise_and_restore": maximise_and_restore,
    "closing_buttons": closing_buttons,
    "about_dialog": about_dialog,
    "second_instance": second_instance,
}

if __name__ == "__main__":
    e2e.main(CASES)
