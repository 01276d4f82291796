#!/usr/bin/env python3
"""Summarises vivid_compare_guest.sh's lines: per size and previewer the
median processor time per shown frame, with the X server's beside it."""
import collections
import re
import statistics
import sys

rates = {}
rows = collections.defaultdict(list)
for line in sys.stdin:
    line = line.strip()
    m = re.match(r"# (\S+):.*Frames per second: ([\d.]+)", line)
    if m:
        rates[m.group(1)] = float(m.group(2))
        continue
    words = line.split()
    if len(words) < 5 or "=" not in words[2]:
        continue
    size, tool = words[0], words[1]
    fields = dict(w.split("=", 1) for w in words[2:] if "=" in w)
    plain = {}
    rest = words[2:]
    for i, w in enumerate(rest):
        if w in ("shown", "seconds", "received", "dropped", "damaged", "converted") and i + 1 < len(rest):
            plain[w] = rest[i + 1]
    cpu = float(fields["cpu_ms"])
    seconds = float(fields["seconds"])
    xserver = float(fields["xserver_ms"])
    rate = float(fields["fps"]) if fields.get("fps") else rates.get(size, 0)
    if tool == "ours" and "shown" in plain and float(plain.get("seconds", 0)) > 0:
        fps = float(plain["shown"]) / float(plain["seconds"])
    else:
        fps = rate  # assumed: every frame shown
    frames = fps * seconds
    rows[(size, tool)].append((cpu / frames if frames else float("nan"),
                               xserver / frames if frames else float("nan"), fps))

print("\nms of processor time per frame (median of the runs); qv4l2's and guvcview's per")
print("frame of the camera (as if they showed every one), the program's per frame shown:")
print("%-10s %-9s %7s %10s %10s %10s" % ("size", "preview", "fps", "own", "X server", "together"))
for (size, tool), values in sorted(rows.items()):
    per_frame = statistics.median(v[0] for v in values)
    x = statistics.median(v[1] for v in values)
    both = statistics.median(v[0] + v[1] for v in values)
    fps = statistics.median(v[2] for v in values)
    print("%-10s %-9s %7.1f %10.2f %10.2f %10.2f   (%d runs)" % (size, tool, fps, per_frame, x, both,
                                                              len(values)))
