#!/usr/bin/env python3
"""How often the last-settings file is written while a slider is dragged:
the real window on the simulated camera, the Brightness thumb held and moved
back and forth for SECONDS (10), the file's replacements counted as they
happen (each write renames a new file over it, so its inode changes), and
the camera's own writes beside them. It measures and prints; it never fails
on a figure, only when the last value dragged is not what the file holds.

Runs under the end-to-end harness:
  bash tests/e2e/run_under_x.sh --name drag-writes -- \\
    python3 bench/drag_writes/drag_writes.py --program build/bin/viveduza-property [--seconds 10]
"""

import argparse
import os
import sys
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e"))
import viveduza_e2e as e2e  # noqa: E402

BRIGHTNESS = "VideoProcAmp_Brightness"


class FileWatch:
    """Every replacement of a file, by its inode, looked at every 2 ms."""

    def __init__(self, path):
        self.path = path
        self.times = []
        self.stop = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        last = None
        while not self.stop:
            try:
                inode = os.stat(self.path).st_ino
            except FileNotFoundError:
                inode = None
            if inode is not None and inode != last:
                self.times.append(time.monotonic())
                last = inode
            time.sleep(0.002)

    def between(self, start, end):
        return [t for t in self.times if start <= t <= end]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()
    e2e._program = args.program
    layout = e2e.MainLayout()
    with e2e.Program() as program:
        settings = os.path.join(os.path.dirname(program.profile_path), "LastSettings.ini")
        watch = FileWatch(settings)
        state = program.state()
        props = state.webcam()["properties"][BRIGHTNESS]
        low, high, value = int(props["min"]), int(props["max"]), int(props["value"])
        camera_writes = state.webcam()["writes"]
        e2e.move_to(*program.point(layout.slider_thumb("hscrl_Brightness", low, high, value)))
        e2e.press()
        start = time.monotonic()
        step = 6
        moves = 0
        while time.monotonic() - start < args.seconds:
            # Back and forth over part of the slider, a step every 30 ms.
            e2e.move_by(step if (moves // 20) % 2 == 0 else -step, 0)
            moves += 1
            time.sleep(0.03)
        end = time.monotonic()
        e2e.release()
        time.sleep(2.5)
        watch.stop = True
        watch.thread.join()
        final = program.state()
        during = watch.between(start, end)
        after = watch.between(end, end + 2.5)
        gaps = [b - a for a, b in zip(during, during[1:])]
        print("drag of %.1f s: %d pointer moves, %d camera writes" %
              (end - start, moves, final.webcam()["writes"] - camera_writes))
        print("last-settings file written %d times during the drag, %d after the release" % (len(during), len(after)))
        if gaps:
            print("shortest time between two writes during the drag: %.0f ms" % (min(gaps) * 1000))
        with open(settings, encoding="utf-8") as f:
            text = f.read()
        shown = final.value(BRIGHTNESS)
        kept = "brightness=%d\n" % shown
        print("camera ends at brightness %d; the file holds %s" %
              (shown, "it" if kept in text else "something else:\n" + text))
        if kept not in text:
            sys.exit(1)


if __name__ == "__main__":
    main()
