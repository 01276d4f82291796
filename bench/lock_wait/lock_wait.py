#!/usr/bin/env python3
"""The window while another process holds the lock of a settings file:
how long it takes to appear, whether it answers the window manager's
_NET_WM_PING and how long a click on an Auto box takes to reach the camera
after Save was pressed, and how long choosing a profile takes to reach the
camera while the lock of Cameras.ini is held. It measures and prints; it
never fails on a figure.

Runs under the end-to-end harness:
  bash tests/e2e/run_under_x.sh --name lock-wait -- \\
    python3 bench/lock_wait/lock_wait.py --program build/bin/viveduza-property \\
      --ping build/bin/viveduza-test-ping [--hold SECONDS]
"""

import argparse
import os
import signal
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e"))
import viveduza_e2e as e2e  # noqa: E402

WHITE_BALANCE = "VideoProcAmp_WhiteBalance"


def stored(program, name):
    """Whether the profile file holds a profile of that name."""
    if not os.path.exists(program.profile_path):
        return False
    with open(program.profile_path, "rb") as f:
        return name in f.read().decode("utf-16-le", "replace")


class HeldLock:
    """Another process (flock(1)) holding a lock file for some seconds."""

    def __init__(self, path, seconds):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        # A session of its own, so that the release ends the sleep that holds
        # the lock too.
        self.process = subprocess.Popen(["flock", path, "sleep", str(seconds)], start_new_session=True)
        self.path = path
        e2e.wait_until(lambda: subprocess.run(["flock", "-n", path, "true"]).returncode != 0,
                       "the lock to be held")
        self.since = time.monotonic()

    def release(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
        self.process.wait()


def ping(ping_program, window, timeout_ms):
    result = subprocess.run([ping_program, str(window), str(timeout_ms)],
                            stdout=subprocess.PIPE, text=True)
    out = result.stdout.strip()
    return "no answer within %.1f s" % (timeout_ms / 1000.0) if out == "timeout" else out + " ms"


def settings_folder(program):
    return os.path.dirname(program.profile_path)


def start_up_with_lock(hold):
    program = e2e.Program()
    lock = HeldLock(program.profile_path + ".lock", hold)
    try:
        program.log = open(os.path.join(program.home, "program.log"), "w")
        started = time.monotonic()
        program.process = program.spawn()
        program.window = e2e.wait_until(program.main_window, "the main window", timeout=hold + 20)
        program.wait_drawn(program.window)
        shown = time.monotonic() - started
        return "%.2f s (lock held %d s)" % (shown, hold)
    finally:
        lock.release()
        program.__exit__(None, None, None)


def save_with_lock(args, layout):
    name_dialog = e2e.Layout("ProfileName.aui")
    figures = {}
    with e2e.Program() as program:
        white = program.state().mode(WHITE_BALANCE)
        lock = HeldLock(program.profile_path + ".lock", args.hold)
        try:
            program.click_at(layout.centre("butn_save"))
            dialog = program.wait_dialog("the name dialog")
            program.click_at(name_dialog.centre("cedt_profilename"), window=dialog)
            e2e.key("ctrl+a")
            e2e.type_text("Evening")
            e2e.key("Return")
            pressed = time.monotonic()
            time.sleep(1.5)
            e2e.screenshot("lock-wait-save-pending")
            figures["ping 1.5 s after Save"] = ping(args.ping, program.window, 4000)
            # The click lands on the main window; a dialog still open on top
            # of it takes it instead, which is what the user would meet.
            dialogs = program.dialogs()
            figures["dialogs open then"] = str(len(dialogs))
            clicked = time.monotonic()
            program.click_at(layout.centre("chck_White"))
            try:
                program.wait_state(lambda s: s.mode(WHITE_BALANCE) != white, "the click")
            except e2e.Failure:
                e2e.wait_until(lambda: program.state().mode(WHITE_BALANCE) != white,
                               "the click", timeout=args.hold + 20)
            figures["click on Auto to the camera"] = "%.2f s" % (time.monotonic() - clicked)
            figures["lock still held then"] = "yes" if lock.process.poll() is None else "no"
            figures["ping after the click"] = ping(args.ping, program.window, 4000)
        finally:
            lock.release()
            released = time.monotonic()
        e2e.wait_until(lambda: stored(program, "Evening"), "the save after the release", timeout=20)
        figures["save stored after the release"] = "%.2f s" % (time.monotonic() - released)
        figures["from Save to the release"] = "%.2f s" % (released - pressed)
        e2e.screenshot("lock-wait-save-done")
    return figures


def choose_with_memory_lock(args, layout):
    name_dialog = e2e.Layout("ProfileName.aui")
    figures = {}
    with e2e.Program() as program:
        program.click_at(layout.centre("butn_save"))
        dialog = program.wait_dialog("the name dialog")
        program.click_at(name_dialog.centre("cedt_profilename"), window=dialog)
        e2e.key("ctrl+a")
        e2e.type_text("Morning")
        e2e.key("Return")
        e2e.wait_until(lambda: not program.dialogs(), "the name dialog to close")
        e2e.wait_until(lambda: stored(program, "Morning"), "the save")
        saved = program.state().mode(WHITE_BALANCE)
        program.click_at(layout.centre("chck_White"))
        program.wait_state(lambda s: s.mode(WHITE_BALANCE) != saved, "White balance changed")
        lock = HeldLock(os.path.join(settings_folder(program), "Cameras.ini.lock"), args.hold)
        try:
            entry = layout.combo_item_rect("comb_Current", 0)
            closed = e2e.window_screenshot("lock-wait-list", program.window).region(*entry)
            program.click_at(layout.centre("comb_Current"))
            e2e.wait_until(lambda: e2e.window_screenshot("lock-wait-list", program.window)
                           .region(*entry) != closed, "the profile list to open")
            chosen = time.monotonic()
            program.click_at(layout.combo_item("comb_Current", 0))
            e2e.wait_until(lambda: program.state().mode(WHITE_BALANCE) == saved,
                           "the profile on the camera", timeout=args.hold + 20)
            figures["choosing a profile to the camera"] = "%.2f s" % (time.monotonic() - chosen)
            figures["ping after choosing"] = ping(args.ping, program.window, 4000)
        finally:
            lock.release()
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--ping", required=True)
    parser.add_argument("--hold", type=int, default=10)
    args = parser.parse_args()
    e2e._program = os.path.abspath(args.program)
    layout = e2e.MainLayout()
    print("lock held by another process for %d s" % args.hold)
    print("%-44s %s" % ("start-up to the first frame", start_up_with_lock(args.hold)))
    print("Save pressed while WebCamSetting.xml.lock is held:")
    for what, figure in save_with_lock(args, layout).items():
        print("  %-42s %s" % (what, figure))
    print("a profile chosen while Cameras.ini.lock is held:")
    for what, figure in choose_with_memory_lock(args, layout).items():
        print("  %-42s %s" % (what, figure))


if __name__ == "__main__":
    main()
