#!/usr/bin/env python3
"""A user's first session on the simulated webcam, start to second start:
a slider dragged, White balance made manual and then automatic again,
Default, Mirror, three profiles saved through the name dialog with the
keyboard, each chosen from the drop-down list (the camera gets its values
back), one deleted after the confirmation, About opened and closed with
Escape, the window closed; started again, the list holds the two profiles
that are left and they still apply. Screenshots of each step are kept as
tour-*.png in the artifacts folder.

Usage: tour_test.py --program PATH
"""

import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import viveduza_e2e as e2e  # noqa: E402
from viveduza_e2e import check  # noqa: E402
from profiles_test import expected_record, read_profile_file  # noqa: E402
from setting_panel_test import BRIGHTNESS, WHITE_BALANCE  # noqa: E402


def shot(name, window):
    return e2e.window_screenshot("tour-" + name, window)


def mirrored(state):
    return state.webcam()["pins"][0]["mode"]


def drag_slider(program, layout, slider, prop, target):
    """Drags a slider's thumb from where it is to where target lies, as a
    hand does, until the camera is within a step of target (a pixel is
    worth about half a step of Brightness)."""
    props = program.state().webcam()["properties"][prop]
    low, high, value = int(props["min"]), int(props["max"]), int(props["value"])
    start = program.point(layout.slider_thumb(slider, low, high, value))
    end = program.point(layout.slider_thumb(slider, low, high, target))
    e2e.move_to(*start)
    e2e.press()
    e2e.move_in_steps(end[0] - start[0], 0, 6)
    e2e.release()
    program.wait_state(lambda s: abs(s.value(prop) - target) <= 1,
                       "%s to reach %d" % (prop, target))


def near(state, target):
    return abs(state.value(BRIGHTNESS) - target) <= 1


def activate(program, window, spot):
    """Clicks an inert spot of a window and waits until it has the focus."""
    program.click_at(spot, window=window)
    e2e.wait_until(lambda: e2e.active_window() == window, "window %d to be active" % window)


def save_profile(program, layout, name, step):
    """Save, then the name typed over the proposal the dialog selects, and
    Enter. Returns the records of the profile file afterwards."""
    before = len(read_profile_file(program.profile_path))
    program.click_at(layout.centre("butn_save"))
    dialog = program.wait_dialog("the name dialog")
    program.wait_drawn(dialog)
    check(program_window_name(dialog) == "Save profile",
          "the name dialog is called %r" % program_window_name(dialog))
    e2e.wait_until(lambda: e2e.active_window() == dialog, "the name dialog to be active")
    e2e.type_text(name)
    shot(step + "-name-typed", dialog)
    e2e.key("Return")
    e2e.wait_until(lambda: not program.dialogs(), "Enter to close the name dialog")
    return e2e.wait_until(
        lambda: (lambda r: r if len(r) == before + 1 else None)(
            read_profile_file(program.profile_path)),
        "%s to be saved" % name)


def program_window_name(window):
    return e2e.run("xdotool", "getwindowname", str(window)).strip()


def program_log(program):
    program.log.flush()
    with open(os.path.join(program.home, "program.log"), errors="replace") as f:
        return f.read()


def record_named(records, name):
    found = [r for r in records if dict(r)["ProfileName"] == name]
    check(len(found) == 1, "%d records named %s" % (len(found), name))
    return found[0]


def open_list(program, layout, step):
    """Opens the profile drop-down; returns the screenshots of the window
    before and after."""
    closed = shot(step + "-list-closed", program.window)
    first = layout.combo_item_rect("comb_Current", 0)
    program.click_at(layout.centre("comb_Current"))
    opened = e2e.wait_until(
        lambda: (lambda s: s if s.region(*first) != closed.region(*first) else None)(
            shot(step + "-list-open", program.window)),
        "the profile list to open")
    return closed, opened


def listed_entries(layout, closed, opened):
    """How many entries the open list shows: the rows below the combo box
    that opening it changed, in whole entries."""
    x, y, w, h = layout.rect("comb_Current")
    rows = [row for row in range(y + h, min(closed.height, y + h + 6 * e2e.POPUP_ITEM_HEIGHT))
            if closed.region(x, row, w, 1) != opened.region(x, row, w, 1)]
    check(rows, "nothing changed below the combo box")
    # The list's frame and shadow add a few rows to its entries.
    return (rows[-1] - rows[0] + 1) // e2e.POPUP_ITEM_HEIGHT


def choose(program, layout, index, step):
    open_list(program, layout, step)
    program.click_at(layout.combo_item("comb_Current", index))


def settings(state):
    return (state.value(BRIGHTNESS), state.mode(WHITE_BALANCE), mirrored(state))


def wait_settings(program, wanted, what):
    return program.wait_state(lambda s: settings(s) == wanted,
                              "%s: Brightness, White balance mode, mirror %r" % (what, wanted))


def tour():
    layout = e2e.MainLayout()
    message_box = e2e.Layout("MessageBox.aui")
    about = e2e.Layout("about.aui")
    home = tempfile.mkdtemp(prefix="viveduza-tour-home.")
    try:
        with e2e.Program(home=home) as program:
            shot("01-first-start", program.window)
            check(not os.path.exists(program.profile_path), "a new user has a profile file")
            start = program.state()
            check(settings(start) == (0, "auto", 0), "the webcam starts at %r" % (settings(start),))

            # A slider, then White balance by hand. The camera gets its writes
            # in order, so once White balance is manual the drag's last value
            # has been written too.
            drag_slider(program, layout, "hscrl_Brightness", BRIGHTNESS, 40)
            program.click_at(layout.centre("chck_White"))
            daylight = program.wait_state(
                lambda s: s.mode(WHITE_BALANCE) == "manual" and near(s, 40) and not mirrored(s),
                "White balance by hand")
            bright = daylight.value(BRIGHTNESS)
            shot("02-adjusted", program.window)
            records = save_profile(program, layout, "Daylight", "03")
            check(record_named(records, "Daylight") == expected_record(daylight, "Daylight", 0),
                  "the Daylight record does not hold the camera's settings")

            # A darker picture, White balance back to automatic.
            drag_slider(program, layout, "hscrl_Brightness", BRIGHTNESS, -30)
            program.click_at(layout.centre("chck_White"))
            evening = program.wait_state(
                lambda s: s.mode(WHITE_BALANCE) == "auto" and near(s, -30) and not mirrored(s),
                "White balance back to auto")
            dark = evening.value(BRIGHTNESS)
            records = save_profile(program, layout, "Evening", "04")
            check(record_named(records, "Evening") == expected_record(evening, "Evening", 0),
                  "the Evening record does not hold the camera's settings")

            # Default, then Mirror.
            program.click_at(layout.centre("butn_Default"))
            wait_settings(program, (0, "auto", 0), "Default")
            program.click_at(layout.centre("chck_Mirror"))
            plain = wait_settings(program, (0, "auto", 1), "Mirror")
            shot("05-default-mirror", program.window)
            records = save_profile(program, layout, "Mirrored", "06")
            check(record_named(records, "Mirrored") == expected_record(plain, "Mirrored", 1),
                  "the Mirrored record does not hold the camera's settings")
            check(len(records) == 3, "%d records after three saves" % len(records))

            # The newest is listed first; choosing one applies it.
            closed, opened = open_list(program, layout, "07")
            check(listed_entries(layout, closed, opened) == 3, "the list does not show three")
            program.click_at(layout.combo_item("comb_Current", 2))
            wait_settings(program, (bright, "manual", 0), "Daylight chosen")
            choose(program, layout, 1, "08")
            wait_settings(program, (dark, "auto", 0), "Evening chosen")
            choose(program, layout, 0, "09")
            wait_settings(program, (0, "auto", 1), "Mirrored chosen")

            # Evening goes; the list then selects and applies Daylight.
            choose(program, layout, 1, "10")
            wait_settings(program, (dark, "auto", 0), "Evening chosen again")
            program.click_at(layout.centre("butn_Del"))
            dialog = program.wait_dialog("the delete confirmation")
            program.wait_drawn(dialog)
            shot("11-delete-confirmation", dialog)
            check(program_window_name(dialog) == "Profiles",
                  "the confirmation is called %r" % program_window_name(dialog))
            program.click_at(message_box.centre("butn_Yes"), window=dialog)
            e2e.wait_until(lambda: not program.dialogs(), "Yes to close the confirmation")
            records = e2e.wait_until(
                lambda: (lambda r: r if len(r) == 2 else None)(read_profile_file(program.profile_path)),
                "Evening to leave the file")
            check(sorted(dict(r)["ProfileName"] for r in records) == ["Daylight", "Mirrored"],
                  "left in the file: %r" % [dict(r)["ProfileName"] for r in records])
            wait_settings(program, (bright, "manual", 0), "Daylight applied after the delete")

            # About, closed with Escape.
            program.click_at(layout.centre("butn_about"))
            dialog = program.wait_dialog("the About dialog")
            program.wait_drawn(dialog)
            check(program_window_name(dialog) == "About",
                  "the About dialog is called %r" % program_window_name(dialog))
            picture = shot("12-about", dialog)
            check(len(picture.colours(*about.rect("view_version_number"))) > 2,
                  "About shows no version")
            activate(program, dialog, about.centre("img_Logo"))
            e2e.key("Escape")
            e2e.wait_until(lambda: not program.dialogs(), "Escape to close About")

            # The title bar's close button ends the session.
            shot("13-before-close", program.window)
            program.click_at(layout.centre("butn_close"))
            status = program.wait_exit()
            check(status == 0, "the program ended with %d:\n%s" % (status, program_log(program)))

        with e2e.Program(home=home) as program:
            records = read_profile_file(program.profile_path)
            check(sorted(dict(r)["ProfileName"] for r in records) == ["Daylight", "Mirrored"],
                  "the file holds %r" % [dict(r)["ProfileName"] for r in records])
            # Listing applies nothing: the camera keeps its own start values.
            check(settings(program.state()) == (0, "auto", 0), "the second start applied a profile")
            # At start-up the list is in file order: Daylight was saved first.
            closed, opened = open_list(program, layout, "14-second-start")
            check(listed_entries(layout, closed, opened) == 2, "the list does not show two")
            program.click_at(layout.combo_item("comb_Current", 1))
            wait_settings(program, (0, "auto", 1), "Mirrored after the second start")
            choose(program, layout, 0, "15")
            wait_settings(program, (bright, "manual", 0), "Daylight after the second start")
            shot("16-second-start-chosen", program.window)
            program.click_at(layout.centre("butn_OK"))
            status = program.wait_exit()
            check(status == 0, "the second run ended with %d:\n%s" % (status, program_log(program)))
    finally:
        shutil.rmtree(home, ignore_errors=True)


CASES = {"first_session": tour}

if __name__ == "__main__":
    e2e.main(CASES)
