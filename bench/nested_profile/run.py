#!/usr/bin/env python3
"""Memory and file size of `viveduza-ctl profiles` on profile files nested
deeper than the file's own shape (a root, its records, their controls).

  bench/nested_profile/run.py --program build/bin/viveduza-ctl
  tests/e2e/run_under_x.sh -- bench/nested_profile/run.py --program build/bin/viveduza-ctl \
      --window build/bin/viveduza-property

For each depth it writes the file, runs the command once on the simulated
camera and prints the command's peak resident memory (the kernel's
ru_maxrss of the child), its exit status (negative: the signal that ended
it), and the profile file's size before and after. Each run is bounded to
--limit-mib of address space."""
import argparse
import os
import resource
import subprocess
import tempfile
import time

CAMERA = "device\nfriendly Nest Camera\n" \
         "display @device:pnp:\\\\?\\usb#vid_1b3f&pid_2247&mi_00#N1#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\video0\n" \
         "property VideoProcAmp_Brightness min 0 max 10 default 5 caps manual\n"


def nested(depth):
    # UTF-16 with byte-order mark, as the program writes the file.
    text = "<FakeRootNode>" + "<a>" * depth + "</a>" * depth + "</FakeRootNode>"
    return b"\xff\xfe" + text.encode("utf-16-le")


def window_memory(program, env, bound):
    """The window's peak resident memory a second after its window appeared
    (or after it ended), in KiB, and whether a window appeared."""
    child = subprocess.Popen([program], env=env, preexec_fn=bound,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shown = False
    deadline = time.monotonic() + 20
    while not shown and child.poll() is None and time.monotonic() < deadline:
        shown = subprocess.run(["xdotool", "search", "--pid", str(child.pid)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
        time.sleep(0.05)
    time.sleep(1)
    peak = 0
    try:
        with open("/proc/%d/status" % child.pid) as f:
            peak = int(next(line for line in f if line.startswith("VmHWM:")).split()[1])
    except (OSError, StopIteration):
        pass
    child.kill()
    child.wait()
    return peak, shown


def measure(program, depth, command, limit, window=None):
    with tempfile.TemporaryDirectory() as folder:
        cameras = os.path.join(folder, "cameras.txt")
        with open(cameras, "w") as f:
            f.write(CAMERA)
        product = os.path.join(folder, "config", "Corvane", "VIveduza Property", "1.0")
        os.makedirs(product)
        path = os.path.join(product, "WebCamSetting.xml")
        with open(path, "wb") as f:
            f.write(nested(depth))
        before = os.path.getsize(path)
        env = dict(os.environ, VIVEDUZA_CAMERA="sim:" + cameras,
                   XDG_CONFIG_HOME=os.path.join(folder, "config"), LC_ALL="C.UTF-8")
        env.pop("DISPLAY", None)
        # A bound on the address space, so that a fault takes the command
        # down instead of the machine's memory.
        def bound():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        if window:
            env.update(DISPLAY=os.environ["DISPLAY"], XDG_RUNTIME_DIR=folder, HOME=folder)
            peak, shown = window_memory(window, env, bound)
            after = os.path.getsize(path) if os.path.exists(path) else 0
            return (0 if shown else 1), peak, before, after
        child = subprocess.Popen([program, *command], env=env, preexec_fn=bound,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        after = os.path.getsize(path) if os.path.exists(path) else 0
        return os.waitstatus_to_exitcode(status), usage.ru_maxrss, before, after


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--depths", default="2000,4000,8000,500000")
    parser.add_argument("--limit-mib", type=int, default=4096, help="address-space bound of each run")
    parser.add_argument("--window", help="also the window program (needs DISPLAY): its peak memory a second "
                                         "after its window appeared; status 1 when none appeared")
    options = parser.parse_args()
    print(f"{'command':<14}{'depth':>8}{'status':>8}{'peak RSS':>12}{'file before':>14}{'file after':>14}")
    runs = [(["profiles"], None), (["save", "Nest"], None)]
    if options.window:
        runs.append((["window"], options.window))
    for command, window in runs:
        for depth in (int(d) for d in options.depths.split(",")):
            status, rss, before, after = measure(options.program, depth, command, options.limit_mib << 20, window)
            print(f"{' '.join(command):<14}{depth:>8}{status:>8}{rss / 1024:>9.1f} MiB"
                  f"{before / 1024:>10.1f} KiB{after / 1024:>10.1f} KiB", flush=True)


if __name__ == "__main__":
    main()
