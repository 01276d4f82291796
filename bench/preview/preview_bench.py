#!/usr/bin/env python3
"""The preview on the simulated camera's MJPEG at 1280x720 and 30 frames a
second, on a private X server: the frames it shows a second (counted over
the measured seconds), its processor time per shown frame next to the floor
(a bare loop of libjpeg-turbo decoding into an SDL window surface), how long
the main window takes to answer the window manager's ping (how long input
waits) with and without the preview, and the program's memory with and
without it. It measures and prints; it never fails on a figure.

  bash tests/e2e/run_under_x.sh --name preview-bench --screen 2560x1440x24 -- \\
    python3 bench/preview/preview_bench.py --build build [--rounds 5]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e"))
import viveduza_e2e as e2e  # noqa: E402

WIDTH, HEIGHT, FPS = 1280, 720, 30
WARMUP, MEASURE = 3, 10


def make_frames(folder, count=10):
    """Photograph-like JPEG pictures (ImageMagick's plasma), end to end."""
    path = os.path.join(folder, "frames.mjpeg")
    with open(path, "wb") as out:
        for seed in range(1, count + 1):
            picture = os.path.join(folder, "f%d.jpg" % seed)
            e2e.run("convert", "-seed", str(seed), "-size", "%dx%d" % (WIDTH, HEIGHT),
                    "plasma:fractal", "-quality", "85", "-sampling-factor", "2x1", picture)
            with open(picture, "rb") as f:
                out.write(f.read())
    return path


def description(folder, frames):
    path = os.path.join(folder, "camera.txt")
    with open(path, "w") as f:
        f.write("device\nfriendly HD USB Camera\n"
                "display @device:pnp:\\\\?\\usb#vid_1b3f&pid_2247&mi_00#bench#"
                "{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global\n"
                "property VideoProcAmp_Brightness min -64 max 64 step 1 default 0 caps manual\n"
                "pin output flip\n"
                "format mjpeg %dx%d %d frames %s\n" % (WIDTH, HEIGHT, FPS, frames))
    return path


def ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime, clock ticks


def memory(pid):
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(value.split()[0]) / 1024.0
    return values


def pings(ping_program, window, count=40):
    times = []
    for _ in range(count):
        out = subprocess.run([ping_program, str(window), "2000"], stdout=subprocess.PIPE,
                             text=True).stdout.strip()
        if out != "timeout":
            times.append(float(out))
        time.sleep(0.023)  # not in step with the frames
    return times


def stats_line(path):
    with open(path) as f:
        words = f.read().split("\n")[-2].split()
    return {words[i]: float(words[i + 1]) for i in range(0, len(words) - 1, 2)}


def run_preview(args, folder, camera, with_pings):
    """One run of the program with the preview streaming; its figures."""
    stats = os.path.join(folder, "stats.txt")
    if os.path.exists(stats):
        os.remove(stats)
    program = e2e.Program(camera="sim:" + camera, home=tempfile.mkdtemp(prefix="preview-bench."))
    program.env["VIVEDUZA_PREVIEW_STATS"] = stats
    figures = {}
    layout = e2e.MainLayout()
    with program:
        pid = program.process.pid
        e2e.run("xdotool", "windowmove", str(program.window), "0", "0")
        time.sleep(1)
        if with_pings:
            figures["ping_without"] = pings(args.ping, program.window)
        figures["memory_without"] = memory(pid)
        program.click_at(layout.centre("butn_Preview"))
        preview = program.wait_dialog("the preview")
        # The picture at the camera's own size.
        e2e.run("xdotool", "windowsize", str(preview), str(WIDTH), str(HEIGHT + 40))
        time.sleep(WARMUP)
        before = ticks(pid)
        started = time.monotonic()
        if with_pings:
            figures["ping_with"] = pings(args.ping, program.window)
        time.sleep(max(0.0, MEASURE - (time.monotonic() - started)))
        used = ticks(pid) - before
        seconds = time.monotonic() - started
        figures["memory_with"] = memory(pid)
        x, y, w, _ = e2e.geometry(preview)
        e2e.move_to(x + w - 22, y + 20)
        e2e.click()
        e2e.wait_until(lambda: os.path.exists(stats), "the stream's counts")
        line = stats_line(stats)
        fps = line["shown"] / line["seconds"]
        figures["fps"] = fps
        figures["ms_per_frame"] = used * 10.0 / (fps * seconds)
        figures["dropped"] = line["dropped"]
        figures["damaged"] = line["damaged"]
    return figures


def run_floor(args, frames):
    out = e2e.run(args.floor, frames, str(WIDTH), str(HEIGHT), str(FPS), str(WARMUP), str(MEASURE))
    words = out.split()
    return float(words[words.index("ms_per_frame") + 1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    e2e._program = os.path.join(build, "bin", "viveduza-property")
    args.ping = os.path.join(build, "bin", "viveduza-test-ping")
    args.floor = os.path.join(build, "bin", "viveduza-bench-mjpeg-floor")
    folder = tempfile.mkdtemp(prefix="preview-bench.")
    frames = make_frames(folder)
    camera = description(folder, frames)

    ours, floor, first = [], [], None
    for round_ in range(args.rounds):
        # Interleaved, the order turning each round.
        if round_ % 2 == 0:
            figures = run_preview(args, folder, camera, with_pings=first is None)
            floor.append(run_floor(args, frames))
        else:
            floor.append(run_floor(args, frames))
            figures = run_preview(args, folder, camera, with_pings=first is None)
        first = first or figures
        ours.append(figures)

    print("command: %s" % " ".join(sys.argv))
    print("machine: %d cores, %s; Xvfb with openbox" % (
        os.cpu_count(), open("/proc/cpuinfo").read().split("model name")[1].split(":")[1].split("\n")[0].strip()))
    print("stream: simulated MJPEG %dx%d at %d a second, %d runs of each, interleaved" % (
        WIDTH, HEIGHT, FPS, args.rounds))
    print("frames shown a second (median): %.2f; dropped %d, damaged %d in all" % (
        statistics.median(f["fps"] for f in ours), sum(f["dropped"] for f in ours),
        sum(f["damaged"] for f in ours)))
    o = statistics.median(f["ms_per_frame"] for f in ours)
    fl = statistics.median(floor)
    print("processor ms per shown frame (median): preview %.2f, floor %.2f, ratio %.2f" % (o, fl, o / fl))
    for key in ("ping_without", "ping_with"):
        values = first[key]
        print("ping of the main window %s the preview: median %.2f ms, max %.2f ms (%d pings)" % (
            "without" if key == "ping_without" else "with", statistics.median(values), max(values),
            len(values)))
    print("memory (MiB): main window alone RSS %.1f; with the preview at 1280x720 RSS %.1f, peak %.1f" % (
        first["memory_without"]["VmRSS"], first["memory_with"]["VmRSS"], first["memory_with"]["VmHWM"]))


if __name__ == "__main__":
    main()
