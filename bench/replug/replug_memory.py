#!/usr/bin/env python3
"""Memory of the running program over many unplugs and replugs of the
camera it shows, with or without a remembered profile.

The program runs on a simulated camera described in a file that this
script rewrites: unplugged, then plugged in again at its defaults, each
cycle waiting until the program has answered (with a remembered profile,
until the profile's writes reached the camera). VmRSS is printed every 50
cycles, and the growth from cycle 50 (after start-up has settled) to the
last. This measures and prints; it never fails on a figure.

Run it on a private X server:
  tests/e2e/run_under_x.sh --name replug -- \\
      python3 bench/replug/replug_memory.py --program build/bin/viveduza-property [--cycles 1000] [--no-profile]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e"))
import viveduza_e2e as e2e  # noqa: E402

DEVICE_ID = "\\\\?\\usb#vid_1b3f&pid_2247&mi_00#webcam0001"
PROPERTIES = [
    "VideoProcAmp_Brightness min -64 max 64 step 1 default 0 caps manual",
    "VideoProcAmp_Contrast min 0 max 64 step 1 default 32 caps manual",
    "VideoProcAmp_Hue min -40 max 40 step 1 default 0 caps manual",
    "VideoProcAmp_Saturation min 0 max 128 step 1 default 64 caps manual",
    "VideoProcAmp_Sharpness min 0 max 6 step 1 default 3 caps manual",
    "VideoProcAmp_Gamma min 72 max 500 step 1 default 100 caps manual",
    "VideoProcAmp_WhiteBalance min 2800 max 6500 step 1 default 4600 caps auto,manual mode auto",
    "VideoProcAmp_Gain min 0 max 100 step 1 default 0 caps manual",
    "CameraControl_Zoom min 100 max 500 step 1 default 100 caps manual",
    "CameraControl_Focus min 0 max 250 step 5 default 0 caps auto,manual mode auto",
    "CameraControl_Exposure min -13 max -1 step 1 default -6 caps auto,manual mode auto",
]


def describe(unplugged):
    lines = ["device", "friendly HD USB Camera",
             "display @device:pnp:%s#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global" % DEVICE_ID]
    lines += ["property " + p for p in PROPERTIES]
    lines += ["pin output flip mode 0"] + (["unplugged"] if unplugged else [])
    return "\n".join(lines) + "\n"


def vm_rss(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--cycles", type=int, default=1000)
    parser.add_argument("--no-profile", action="store_true")
    args = parser.parse_args()
    e2e._program = args.program

    folder = tempfile.mkdtemp(prefix="viveduza-replug.")
    path = os.path.join(folder, "cameras.txt")

    def write(unplugged):
        temporary = path + ".new"
        with open(temporary, "w") as f:
            f.write(describe(unplugged))
        os.rename(temporary, path)

    def state_text():
        with open(program.state_path) as f:
            return f.read()

    write(False)
    program = e2e.Program(camera="sim:" + path, home=folder)
    if not args.no_profile:
        ctl = os.path.join(os.path.dirname(os.path.abspath(args.program)), "viveduza-ctl")
        for command in (["set", "brightness", "20"], ["set", "contrast", "40"], ["save", "Evening"]):
            subprocess.run([ctl] + command, env=program.env, check=True)
    figures = []
    with program:
        pid = program.process.pid
        for cycle in range(args.cycles + 1):
            if cycle % 50 == 0:
                figures.append((cycle, vm_rss(pid)))
                print("cycle %5d  VmRSS %6d kB" % figures[-1], flush=True)
            if cycle == args.cycles:
                break
            write(True)
            e2e.wait_until(lambda: "unplugged" in state_text(), "the unplug")
            before = program.state().webcam()["writes"]
            write(False)
            if args.no_profile:
                e2e.wait_until(lambda: "unplugged" not in state_text(), "the replug")
            else:
                e2e.wait_until(lambda: "unplugged" not in state_text() and
                               program.state().webcam()["writes"] > before,
                               "the remembered profile on the replug")
    shutil.rmtree(folder, ignore_errors=True)
    settled = [f for f in figures if f[0] >= 50]
    if len(settled) >= 2:
        grown = settled[-1][1] - settled[0][1]
        print("from cycle %d to %d: %+d kB (%+.0f bytes per cycle)"
              % (settled[0][0], settled[-1][0], grown,
                 grown * 1024.0 / (settled[-1][0] - settled[0][0])))


if __name__ == "__main__":
    main()
