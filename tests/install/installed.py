"""Helpers for the tests of the installed program: what an install holds,
checks of its desktop entry and metainfo, and a run of the installed file
as it is, under its own name.

The program leaves at once when another copy of the same file name runs
for the same user, anywhere on the machine. The end-to-end tests dodge that
with a private copy under a name of its own; an installed program is run
as installed instead, in a PID namespace of its own (unshare), where it
sees no other process.
"""

import os
import re
import signal
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import viveduza_e2e as e2e  # noqa: E402
from viveduza_e2e import check, run  # noqa: E402

PROGRAM = "viveduza-property"
DESKTOP_FILE = "viveduza-property.desktop"
METAINFO_ID = "io.github.viveduza.Property"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
WINDOW_SIZE = (680, 540)


def expected_files(source_dir):
    """Every file an install holds, relative to its prefix."""
    files = {
        "bin/" + PROGRAM,
        "bin/viveduza-ctl",
        "lib/udev/rules.d/70-viveduza-property.rules",
        "lib/systemd/user/viveduza-property-keeper.service",
        "share/applications/" + DESKTOP_FILE,
        "share/metainfo/%s.metainfo.xml" % METAINFO_ID,
        "share/doc/%s/copyright" % PROGRAM,
    }
    files |= {"share/icons/hicolor/%dx%d/apps/%s.png" % (s, s, PROGRAM) for s in ICON_SIZES}
    skin = os.path.join(source_dir, "UI")
    for folder, _, names in os.walk(skin):
        for name in names:
            if name != ".keep":
                relative = os.path.relpath(os.path.join(folder, name), skin)
                files.add("share/%s/UI/%s" % (PROGRAM, relative))
    return files


# The keeper's enablement at login, a link beside the files.
LINKS = {"lib/systemd/user/default.target.wants/viveduza-property-keeper.service":
         "../viveduza-property-keeper.service"}


def files_under(prefix):
    """Regular files; links are checked against LINKS."""
    found = set()
    for folder, _, names in os.walk(prefix):
        for name in names:
            path = os.path.join(folder, name)
            if not os.path.islink(path):
                found.add(os.path.relpath(path, prefix))
    return found


def check_links(prefix):
    for link, target in LINKS.items():
        path = os.path.join(prefix, link)
        check(os.path.islink(path) and os.readlink(path) == target,
              "%s does not link to %s" % (link, target))


def check_file_list(found, expected, where):
    missing = sorted(expected - found)
    extra = sorted(found - expected)
    check(not missing and not extra,
          "%s: missing %s; not expected %s" % (where, missing or "nothing", extra or "nothing"))


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", path + " is no PNG")
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def check_icons(prefix):
    for size in ICON_SIZES:
        path = os.path.join(prefix, "share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, PROGRAM))
        check(png_size(path) == (size, size),
              "%s is %dx%d, not %dx%d" % ((path,) + png_size(path) + (size, size)))


def desktop_entry(path):
    """The [Desktop Entry] group's keys."""
    entry = {}
    group = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                name, value = line.split("=", 1)
                entry[name.strip()] = value.strip()
    return entry


def check_desktop_integration(prefix, version):
    """Validates the desktop entry and the metainfo with the desktop's own
    tools and checks that they name what the install holds."""
    desktop = os.path.join(prefix, "share/applications", DESKTOP_FILE)
    metainfo = os.path.join(prefix, "share/metainfo", METAINFO_ID + ".metainfo.xml")
    result = subprocess.run(["desktop-file-validate", desktop], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    # It reports hints on stdout with status 0; anything it says is a fault.
    check(result.returncode == 0 and not result.stdout.strip(),
          "desktop-file-validate: %s" % result.stdout.strip())
    result = subprocess.run(["appstreamcli", "validate", "--no-net", "--strict", metainfo],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    check(result.returncode == 0, "appstreamcli validate: %s" % result.stdout.strip())

    entry = desktop_entry(desktop)
    check(entry.get("Type") == "Application", "the desktop entry is no application")
    check(entry.get("Exec", "").split()[:1] == [PROGRAM], "Exec is %r" % entry.get("Exec"))
    check(entry.get("TryExec") == PROGRAM, "TryExec is %r" % entry.get("TryExec"))
    check(entry.get("Icon") == PROGRAM, "Icon is %r" % entry.get("Icon"))
    check(entry.get("Terminal") == "false", "the entry asks for a terminal")

    root = ET.parse(metainfo).getroot()
    check(root.findtext("id") == METAINFO_ID, "metainfo id %r" % root.findtext("id"))
    launchable = root.find("launchable")
    check(launchable is not None and launchable.text == DESKTOP_FILE,
          "the metainfo does not launch %s" % DESKTOP_FILE)
    check(root.findtext("provides/binary") == PROGRAM, "the metainfo provides no %s" % PROGRAM)
    releases = [r.get("version") for r in root.findall("releases/release")]
    check(releases[:1] == [version], "the newest release is %r, not %s" % (releases[:1], version))


def version_in_program(path):
    """The FileVersion text of the version block embedded in a program file,
    read back from its own section (UTF-16LE)."""
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "block")
        run("objcopy", "-O", "binary", "--only-section=.viveduza.version", path, out)
        with open(out, "rb") as f:
            text = f.read().decode("utf-16-le", errors="replace")
    found = re.search(r"FileVersion\x00+([0-9.]+)", text)
    return found.group(1) if found else None


def isolated(argv):
    """argv run in PID and mount namespaces of their own, as the child of a
    shell that is the namespace's first process, so that the program keeps
    the ordinary signal rules and the killing of unshare ends it."""
    prefix = ["unshare"]
    if os.geteuid() != 0:
        prefix += ["--user", "--map-root-user"]
    prefix += ["--pid", "--fork", "--mount-proc", "--kill-child=SIGKILL",
               "/bin/sh", "-c", '"$@" & wait $!', "sh"]
    return prefix + list(argv)


class InstalledProgram(e2e.Program):
    """A run of an installed program started by command (a list), with the
    private home of e2e.Program. inside_home: where that home is seen by the
    program when it runs in another root (the command binds it there)."""

    def __init__(self, command, inside_home=None, **options):
        super().__init__(**options)
        self.command = command
        if inside_home:
            for name, value in self.env.items():
                if value.startswith(self.home):
                    self.env[name] = inside_home + value[len(self.home):]

    def spawn(self):
        return subprocess.Popen(self.command, env=self.env, stdout=self.log,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)

    def windows(self):
        # In its namespace the program's _NET_WM_PID is not the pid seen
        # here; the display is this test's own, so its class finds it.
        out = run("xdotool", "search", "--onlyvisible", "--classname", "^%s$" % PROGRAM,
                  check_status=False)
        return [int(w) for w in out.split()]

    def window_name(self, window):
        return run("xdotool", "getwindowname", str(window)).strip()

    def log_text(self):
        with open(os.path.join(self.home, "program.log"), encoding="utf-8",
                  errors="replace") as f:
            return f.read()

    def stop(self):
        # unshare holds SIGTERM back while its child runs; SIGKILL takes
        # the whole namespace down.
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()
        if getattr(self, "log", None):
            self.log.close()
            self.log = None


def check_main_window(program):
    x, y, w, h = e2e.geometry(program.window)
    check((w, h) == WINDOW_SIZE, "the main window is %dx%d, not %dx%d" % ((w, h) + WINDOW_SIZE))
    check(program.window_name(program.window) == e2e.TITLE,
          "the main window is called %r" % program.window_name(program.window))


def net_wm_name(window):
    """A window's _NET_WM_NAME (UTF-8); WM_NAME is Latin-1 only."""
    out = run("xprop", "-id", str(window), "-notype", "_NET_WM_NAME")
    found = re.search(r'= "(.*)"$', out.strip())
    return found.group(1) if found else None


def ocr(image_path, languages="eng", scale=3):
    """The text tesseract reads in a screenshot, scaled up for the small
    interface font."""
    scaled = image_path[:-4] + "-ocr.png"
    run("convert", image_path, "-resize", "%d%%" % (scale * 100), "-colorspace", "Gray", scaled)
    try:
        return run("tesseract", scaled, "-", "-l", languages, "--psm", "6")
    finally:
        os.remove(scaled)
