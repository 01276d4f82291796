#!/usr/bin/env python3
"""Profiles through the real dialogs: save one under a typed name, change
the camera, choose the profile to bring the values back, delete it after
the confirmation; the profile file is checked byte by byte. A save while
another program holds the profile file's lock keeps the window answering.

Usage: profiles_test.py --program PATH [CASE...]
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import viveduza_e2e as e2e  # noqa: E402
from viveduza_e2e import check  # noqa: E402
from setting_panel_test import BRIGHTNESS, WHITE_BALANCE, drag_brightness_to_maximum  # noqa: E402

WEBCAM_ID = "\\\\?\\usb#vid_1b3f&pid_2247&mi_00#6&1f2e3d4c&0&0000"
# Markup characters in the name must survive the file.
PROFILE_NAME = "Evening & <\"desk\">'s"

# The record's attributes in file order, with the camera property behind
# each value and auto flag.
PICTURE = [("Brightness", "VideoProcAmp_Brightness"), ("Contrast", "VideoProcAmp_Contrast"),
           ("Hue", "VideoProcAmp_Hue"), ("Saturation", "VideoProcAmp_Saturation"),
           ("Sharpness", "VideoProcAmp_Sharpness"), ("Gamma", "VideoProcAmp_Gamma"),
           ("WhiteBalance", "VideoProcAmp_WhiteBalance"),
           ("Backlight", "VideoProcAmp_BacklightCompensation"), ("Gain", "VideoProcAmp_Gain")]
CAMERA = [("Zoom", "CameraControl_Zoom"), ("Focus", "CameraControl_Focus"),
          ("Exposure", "CameraControl_Exposure"), ("Pan", "CameraControl_Pan"),
          ("Tilt", "CameraControl_Tilt"), ("Roll", "CameraControl_Roll"),
          ("Iris", "CameraControl_Iris")]
ATTRIBUTES = (["DevVidPid", "ProfileName", "MirrorFilp", "LedOn", "VidOff"]
              + [a for a, _ in PICTURE] + ["Auto" + a for a, _ in PICTURE]
              + [a for a, _ in CAMERA] + ["Auto" + a for a, _ in CAMERA])


def read_profile_file(path):
    """The file's records as lists of (attribute, value), after checking its
    encoding and structure; none while there is no file (nothing was saved)."""
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        data = f.read()
    check(data[:2] == b"\xff\xfe", "the profile file does not start with FF FE: %r" % data[:4])
    check(len(data) % 2 == 0, "the profile file has an odd number of bytes")
    text = data[2:].decode("utf-16-le")
    check(text.count("<?xml") == 1, "the file holds %d declarations" % text.count("<?xml"))
    check(text.lstrip().startswith("<?xml"), "the declaration is not first")
    declaration = text[:text.index("?>")]
    check("version" in declaration and "1.0" in declaration, "declaration without version 1.0")
    check("UTF-16" in declaration.upper(), "the declaration does not say UTF-16")
    root = ET.fromstring(text[text.index("?>") + 2:].strip())
    check(root.tag == "FakeRootNode" and not root.attrib, "root %s %r" % (root.tag, root.attrib))
    records = []
    for element in root:
        check(element.tag == "WebCamSettingProfile", "record element " + element.tag)
        # Inside a record only the camera's other controls, one element each.
        for control in element:
            check(control.tag == "Control" and set(control.attrib) == {"Id", "Name", "Value"}
                  and len(control) == 0, "a record holds " + control.tag)
        # ElementTree keeps attributes in document order.
        records.append(list(element.attrib.items()))
    return records


def expected_record(state, name, mirror):
    webcam = state.webcam()["properties"]
    values = {"DevVidPid": WEBCAM_ID, "ProfileName": name, "MirrorFilp": str(mirror),
              "LedOn": "0", "VidOff": "0"}
    for attribute, prop in PICTURE + CAMERA:
        known = webcam.get(prop)
        values[attribute] = known["value"] if known else "0"
        values["Auto" + attribute] = "1" if known and known["mode"] == "auto" else "0"
    return [(a, values[a]) for a in ATTRIBUTES]


def choose_first_profile(program, layout):
    """Opens the profile list and clicks its first entry, the newest profile."""
    entry = layout.combo_item_rect("comb_Current", 0)
    closed = e2e.window_screenshot("profiles-list", program.window).region(*entry)
    program.click_at(layout.centre("comb_Current"))
    e2e.wait_until(
        lambda: e2e.window_screenshot("profiles-list", program.window).region(*entry) != closed,
        "the profile list to open")
    program.click_at(layout.combo_item("comb_Current", 0))


def save_choose_delete():
    layout = e2e.MainLayout()
    name_dialog = e2e.Layout("ProfileName.aui")
    message_box = e2e.Layout("MessageBox.aui")
    with e2e.Program() as program:
        # Listing the profiles at start only reads.
        check(not os.path.exists(program.profile_path), "the window wrote a profile file before any save")

        # The settings to keep: Brightness at its top, White balance manual.
        drag_brightness_to_maximum(program, layout)
        program.click_at(layout.centre("chck_White"))
        saved = program.wait_state(lambda s: s.mode(WHITE_BALANCE) == "manual",
                                   "White balance manual")

        program.click_at(layout.centre("butn_save"))
        dialog = program.wait_dialog("the name dialog")
        program.wait_drawn(dialog)
        e2e.window_screenshot("profile-name-dialog", dialog)
        program.click_at(name_dialog.centre("cedt_profilename"), window=dialog)
        e2e.key("ctrl+a")
        e2e.type_text(PROFILE_NAME)
        e2e.window_screenshot("profile-name-typed", dialog)
        e2e.key("Return")
        e2e.wait_until(lambda: not program.dialogs(), "Enter to close the name dialog")
        records = e2e.wait_until(lambda: read_profile_file(program.profile_path),
                                 "the profile to be saved")
        check(len(records) == 1, "%d records after one save" % len(records))
        check(len(records[0]) == 37, "the record has %d attributes" % len(records[0]))
        expected = expected_record(saved, PROFILE_NAME, 0)
        check(records[0] == expected, "the record is\n%r\nnot\n%r" % (records[0], expected))
        e2e.window_screenshot("profiles-saved", program.window)

        # Change what was saved, then choose the profile again.
        low = int(saved.webcam()["properties"][BRIGHTNESS]["min"])
        thumb = layout.slider_thumb("hscrl_Brightness", low, 64, 64)
        e2e.move_to(*program.point(thumb))
        e2e.press()
        e2e.move_in_steps(-400, 0, 8)
        e2e.release()
        program.click_at(layout.centre("chck_White"))
        program.click_at(layout.centre("chck_Mirror"))
        program.wait_state(lambda s: s.value(BRIGHTNESS) == low and s.mode(WHITE_BALANCE) == "auto"
                           and s.webcam()["pins"][0]["mode"] == 1, "the changed settings")

        choose_first_profile(program, layout)
        program.wait_state(lambda s: s.value(BRIGHTNESS) == 64 and s.mode(BRIGHTNESS) == "manual"
                           and s.mode(WHITE_BALANCE) == "manual"
                           and s.value(WHITE_BALANCE) == saved.value(WHITE_BALANCE)
                           and s.webcam()["pins"][0]["mode"] == 0,
                           "the chosen profile's settings on the camera")

        # No in the confirmation keeps the profile; Yes deletes it.
        program.click_at(layout.centre("butn_Del"))
        dialog = program.wait_dialog("the delete confirmation")
        program.wait_drawn(dialog)
        shot = e2e.window_screenshot("profile-delete-confirmation", dialog)
        check(len(shot.colours(*message_box.rect("view_message"))) > 2,
              "the confirmation shows no question")
        program.click_at(message_box.centre("butn_No"), window=dialog)
        e2e.wait_until(lambda: not program.dialogs(), "No to close the confirmation")
        check(len(read_profile_file(program.profile_path)) == 1, "No deleted the profile")

        program.click_at(layout.centre("butn_Del"))
        dialog = program.wait_dialog("the delete confirmation, again")
        program.click_at(message_box.centre("butn_Yes"), window=dialog)
        e2e.wait_until(lambda: not program.dialogs(), "Yes to close the confirmation")
        e2e.wait_until(lambda: read_profile_file(program.profile_path) == [],
                       "the profile to be deleted from the file")
        e2e.window_screenshot("profiles-deleted", program.window)


def name_already_listed():
    layout = e2e.MainLayout()
    name_dialog = e2e.Layout("ProfileName.aui")
    message_box = e2e.Layout("MessageBox.aui")
    with e2e.Program() as program:
        for attempt in range(2):
            program.click_at(layout.centre("butn_save"))
            dialog = program.wait_dialog("the name dialog")
            program.click_at(name_dialog.centre("cedt_profilename"), window=dialog)
            e2e.key("ctrl+a")
            e2e.type_text("Office")
            program.click_at(name_dialog.centre("butn_OK"), window=dialog)
            if attempt == 0:
                e2e.wait_until(lambda: len(read_profile_file(program.profile_path)) == 1,
                               "the first save")
                e2e.wait_until(lambda: not program.dialogs(), "OK to close the name dialog")
        with open(program.profile_path, "rb") as f:
            before = f.read()
        dialog = program.wait_dialog("the name-already-listed message")
        program.wait_drawn(dialog)
        shot = e2e.window_screenshot("profile-name-listed", dialog)
        check(len(shot.colours(*message_box.rect("view_message"))) > 2, "the message is empty")
        program.click_at(message_box.centre("butn_Yes"), window=dialog)
        e2e.wait_until(lambda: not program.dialogs(), "the message to close")
        with open(program.profile_path, "rb") as f:
            check(f.read() == before, "saving a listed name changed the file")


class HeldLock:
    """Another process (flock(1), in a session of its own) holding a lock file."""

    def __init__(self, path, seconds=60):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.process = subprocess.Popen(["flock", path, "sleep", str(seconds)], start_new_session=True)
        self.path = path
        e2e.wait_until(self.held, "the lock to be held")

    def held(self):
        return subprocess.run(["flock", "-n", self.path, "true"]).returncode != 0

    def release(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
        self.process.wait()


def answers_ping(program):
    ping = os.path.join(e2e.build_dir(), "bin", "viveduza-test-ping")
    return subprocess.run([ping, str(program.window), "2000"], stdout=subprocess.PIPE).returncode == 0


def lock_held():
    """Another program holds WebCamSetting.xml.lock: the window starts, a
    save says it waits, the window answers the window manager and a click
    reaches the camera meanwhile, and the save is made once the lock is
    free."""
    layout = e2e.MainLayout()
    name_dialog = e2e.Layout("ProfileName.aui")
    program = e2e.Program()
    lock = HeldLock(program.profile_path + ".lock")
    try:
        with program:
            check(lock.held(), "the window waited for the lock to start")
            white = program.state().mode(WHITE_BALANCE)
            program.click_at(layout.centre("butn_save"))
            dialog = program.wait_dialog("the name dialog")
            program.click_at(name_dialog.centre("cedt_profilename"), window=dialog)
            e2e.key("ctrl+a")
            e2e.type_text("Held")
            e2e.key("Return")
            e2e.wait_until(lambda: not program.dialogs(), "the name dialog to close")
            note = layout.rect("view_SaveState")
            e2e.wait_until(lambda: len(e2e.window_screenshot("lock-held", program.window)
                                       .colours(*note)) > 2, "the note that the save waits")
            check(answers_ping(program), "the window does not answer the window manager")
            program.click_at(layout.centre("chck_White"))
            program.wait_state(lambda s: s.mode(WHITE_BALANCE) != white, "the click on Auto")
            check(lock.held(), "the click waited for the lock")
            check(not os.path.exists(program.profile_path)
                  or "Held" not in open(program.profile_path, "rb").read().decode("utf-16-le", "replace"),
                  "the profile was written without the lock")
            lock.release()
            records = e2e.wait_until(lambda: os.path.exists(program.profile_path)
                                     and read_profile_file(program.profile_path), "the save after the lock")
            check([dict(r)["ProfileName"] for r in records] == ["Held"], "records %r" % records)
            e2e.window_screenshot("lock-held-saved", program.window)
    finally:
        lock.release()


def lock_cannot_be_used(lang, right_to_left, suffix):
    """A save whose lock file is a folder fails with its reason, and nothing
    is written without the lock."""
    layout = e2e.MainLayout(right_to_left=right_to_left)
    name_dialog = e2e.Layout("ProfileName.aui", right_to_left=right_to_left)
    message_box = e2e.Layout("MessageBox.aui", right_to_left=right_to_left)
    home = tempfile.mkdtemp(prefix="viveduza-e2e-home.")
    try:
        product = os.path.join(home, ".config", "Corvane", "VIveduza Property", "1.0")
        os.makedirs(os.path.join(product, "WebCamSetting.xml.lock", "kept"))
        with e2e.Program(home=home, lang=lang) as program:
            program.click_at(layout.centre("butn_save"))
            dialog = program.wait_dialog("the name dialog")
            program.click_at(name_dialog.centre("cedt_profilename"), window=dialog)
            e2e.key("ctrl+a")
            e2e.type_text("Office")
            program.click_at(name_dialog.centre("butn_OK"), window=dialog)
            message = e2e.wait_until(lambda: [d for d in program.dialogs() if d != dialog],
                                     "the message of the failed save")[0]
            program.wait_drawn(message)
            shot = e2e.window_screenshot("lock-cannot-be-used-" + suffix, message)
            check(len(shot.colours(*message_box.rect("view_message"))) > 2, "the message is empty")
            # A message, not a question: its one OK button stands where the last one does.
            program.click_at(message_box.centre("butn_No"), window=message)
            e2e.wait_until(lambda: not program.dialogs(), "the message to close")
            check(not os.path.exists(program.profile_path), "the profile file was written without its lock")
            check(os.path.isdir(os.path.join(product, "WebCamSetting.xml.lock", "kept")), "the lock folder went")
    finally:
        shutil.rmtree(home, ignore_errors=True)


def command_line(program, *args):
    """viveduza-ctl as another program of the same user, on its own simulated
    webcam (the window's state file is the window's)."""
    env = dict(program.env)
    env.pop("VIVEDUZA_SIM_STATE", None)
    ctl = os.path.join(e2e.build_dir(), "bin", "viveduza-ctl")
    result = subprocess.run([ctl] + list(args), env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    check(result.returncode == 0, "viveduza-ctl %s: %d %s" % (" ".join(args), result.returncode,
                                                             result.stderr.strip()))


def follows_the_profile_file():
    """A profile saved with viveduza-ctl while the window is open is in the
    window's list without a restart, and choosing it applies it."""
    layout = e2e.MainLayout()
    with e2e.Program() as program:
        saved = program.state().value(BRIGHTNESS)
        command_line(program, "save", "Evening")
        # The window's camera moves on; the profile brings it back.
        drag_brightness_to_maximum(program, layout)
        choose_first_profile(program, layout)
        program.wait_state(lambda s: s.value(BRIGHTNESS) == saved,
                           "the profile viveduza-ctl saved to be applied")
        e2e.window_screenshot("profile-saved-elsewhere", program.window)


CASES = {
    "save_choose_delete": save_choose_delete,
    "follows_the_profile_file": follows_the_profile_file,
    "name_already_listed": name_already_listed,
    "lock_held": lock_held,
    "lock_cannot_be_used": lambda: lock_cannot_be_used("C.UTF-8", False, "en"),
    "lock_cannot_be_used_he": lambda: lock_cannot_be_used("he_IL.UTF-8", True, "he"),
}

if __name__ == "__main__":
    e2e.main(CASES)
