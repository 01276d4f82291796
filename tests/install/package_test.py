#!/usr/bin/env python3
"""The Debian package on a Debian 12 machine that has nothing else: a
minimal root made by debootstrap (kept under the build folder, so only the
first run downloads it), where `apt-get install ./package.deb` has to bring
in every runtime library and font from the package's own Depends. The
program then runs inside that root on this test's X server, on the
simulated camera, once in German and once in simplified Chinese: its
window comes up with the skin's size and title, the About dialog is titled
from that language's texts and shows the package's version and that
language's text (read back with tesseract, so a missing font shows), Escape
closes it, and Alt+F4 (the window manager's close request) or OK ends the
program with status 0.

Usage: package_test.py --cpack CPACK --build BUILD --source SOURCE --version VERSION
Runs under run_under_x.sh, as root (chroot, mounts); exits 77 (skipped) when
not root.
"""

import argparse
import fcntl
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installed  # noqa: E402
from installed import e2e, check, run  # noqa: E402
from deb_contents_test import make_package  # noqa: E402

SUITE = "bookworm"
HERE = os.path.dirname(os.path.abspath(__file__))
CHROOT_RUN = os.path.join(HERE, "chroot_run.sh")
INSIDE_HOME = "/home/tester"
PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"


def log(message):
    print("[%s] %s" % (time.strftime("%H:%M:%S"), message), flush=True)


def debian_sources():
    """The machine's own Debian archive entries for SUITE (and its updates
    and security suites), as (site, suite) pairs; the main one first."""
    out = run("apt-get", "indextargets", "--format", "$(SITE) $(RELEASE) $(ORIGIN)",
              "Identifier: Packages")
    sources = []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[2] in ("Debian", "Debian-Security") and \
                parts[1] in (SUITE, SUITE + "-updates", SUITE + "-security"):
            if (parts[0], parts[1]) not in sources:
                sources.append((parts[0], parts[1]))
    sources.sort(key=lambda s: s[1] != SUITE)
    check(sources and sources[0][1] == SUITE,
          "apt knows no Debian archive for %s (apt-get update first?)" % SUITE)
    return sources


def base_root(cache, sources):
    """The debootstrapped root, made once and reused while the archive
    entries it was made from stay the same."""
    base = os.path.join(cache, "%s-minbase" % SUITE)
    stamp = base + ".ready"
    wanted = "minbase %s\n" % SUITE + "".join("deb %s %s main\n" % s for s in sources)
    if os.path.isdir(base) and os.path.exists(stamp):
        with open(stamp) as f:
            if f.read() == wanted:
                log("reusing the Debian root in %s" % base)
                return base
    for old in (stamp, base, base + ".new"):
        if os.path.isdir(old):
            shutil.rmtree(old)
        elif os.path.exists(old):
            os.remove(old)
    log("debootstrap --variant=minbase %s from %s" % (SUITE, sources[0][0]))
    started = time.monotonic()
    with open(os.path.join(cache, "debootstrap.log"), "w") as out:
        result = subprocess.run(["debootstrap", "--variant=minbase", SUITE, base + ".new",
                                 sources[0][0]], stdout=out, stderr=subprocess.STDOUT)
    check(result.returncode == 0,
          "debootstrap failed (%d); see %s/debootstrap.log" % (result.returncode, cache))
    with open(os.path.join(base + ".new", "etc/apt/sources.list"), "w") as f:
        f.write("".join("deb %s %s main\n" % s for s in sources))
    os.rename(base + ".new", base)
    with open(stamp, "w") as f:
        f.write(wanted)
    log("debootstrap took %.0f s" % (time.monotonic() - started))
    return base


class Root:
    """Commands in the Debian root, through chroot_run.sh."""

    def __init__(self, base, changes, binds):
        self.base = base
        self.changes = changes
        self.binds = binds

    def command(self, argv, binds=()):
        args = ["bash", CHROOT_RUN, "--base", self.base, "--changes", self.changes]
        for bind in list(self.binds) + list(binds):
            args += ["--bind", bind]
        return args + ["--"] + list(argv)

    def run(self, argv, log_path=None):
        env = {"PATH": PATH, "LANG": "C.UTF-8", "DEBIAN_FRONTEND": "noninteractive",
               "HOME": "/root"}
        out = open(log_path, "a") if log_path else subprocess.PIPE
        try:
            result = subprocess.run(self.command(argv), env=env, stdout=out,
                                    stderr=subprocess.STDOUT, text=True)
        finally:
            if log_path:
                out.close()
        check(result.returncode == 0, "%s failed (%d) in the Debian root%s"
              % (" ".join(argv), result.returncode,
                 "; see " + log_path if log_path else ":\n" + (result.stdout or "")))
        return result.stdout


def start_in_root(root, lang):
    program = installed.InstalledProgram([], inside_home=INSIDE_HOME, lang=lang)
    program.env["PATH"] = PATH
    program.command = root.command(["/usr/bin/" + installed.PROGRAM],
                                   binds=["%s:%s" % (program.home, INSIDE_HOME)])
    return program


def read_window(name, window, languages, words):
    """A window's screenshot, checked to show each of words."""
    shot = e2e.window_screenshot(name, window)
    text = installed.ocr(shot.path, languages)
    for word in words:
        check(word in text, "no %r in %s; read:\n%s" % (word, name, text))
    return text


def open_about(program, layout, title):
    program.click_at(layout.centre("butn_about"))
    dialog = program.wait_dialog("the About dialog")
    program.wait_drawn(dialog)
    name = installed.net_wm_name(dialog)
    check(name == title, "the About dialog is called %r, not %s" % (name, title))
    return dialog


def close_about(program, dialog):
    program.click_at(e2e.Layout("about.aui").centre("img_Logo"), window=dialog)
    e2e.wait_until(lambda: e2e.active_window() == dialog, "the About dialog to be active")
    e2e.key("Escape")
    e2e.wait_until(lambda: not program.dialogs(), "Escape to close the About dialog")


def run_in_german(root, version):
    """German texts, drawn in DejaVu Sans; the window manager's close request
    (a desktop's Alt+F4) ends the program."""
    layout = e2e.MainLayout()
    with start_in_root(root, "de_DE.UTF-8") as program:
        installed.check_main_window(program)
        read_window("package-de-main", program.window, "eng",
                    ("Helligkeit", "Speichern", "Spiegelbild"))
        dialog = open_about(program, layout, "Info")
        text = read_window("package-de-about", dialog, "eng", ("Kamerasteuerung",))
        check(re.search(r"Version\s+%s\b" % re.escape(version), text),
              "the About dialog does not show Version %s; read:\n%s" % (version, text))
        close_about(program, dialog)

        program.click_at(layout.centre("view"))
        e2e.wait_until(lambda: e2e.active_window() == program.window,
                       "the main window to be active")
        e2e.key("alt+F4")
        status = program.wait_exit()
        check(status == 0, "the program ended with %d after Alt+F4\n%s"
              % (status, program.log_text()))


def run_in_chinese(root, version):
    """Simplified Chinese, which only the WenQuanYi font of the package's
    Depends draws; OK ends the program."""
    layout = e2e.MainLayout()
    with start_in_root(root, "zh_CN.UTF-8") as program:
        installed.check_main_window(program)
        read_window("package-zh-main", program.window, "chi_sim+eng", ("亮度", "保存"))
        dialog = open_about(program, layout, "关于")
        text = read_window("package-zh-about", dialog, "chi_sim+eng", ("版本",))
        check(re.search(r"版本\s+%s\b" % re.escape(version), text),
              "the About dialog does not show %s; read:\n%s" % (version, text))
        close_about(program, dialog)
        program.click_at(layout.centre("butn_OK"))
        status = program.wait_exit()
        check(status == 0, "the program ended with %d after OK\n%s"
              % (status, program.log_text()))


def main():
    parser = argparse.ArgumentParser()
    for option in ("--cpack", "--build", "--source", "--version"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("the Debian package test needs root (debootstrap, chroot, mounts); "
              "run tools/test.sh as root to include it", file=sys.stderr)
        sys.exit(77)
    # debootstrap, chroot and mount live in the sbin folders, which a root
    # shell started with an ordinary user's PATH does not search.
    os.environ["PATH"] = os.environ.get("PATH", "") + ":/usr/local/sbin:/usr/sbin:/sbin"
    for tool in ("debootstrap", "unshare", "tesseract", "objcopy"):
        if shutil.which(tool) is None:
            print("FAIL package: %s is missing (tools/install-deps.sh installs it)" % tool,
                  file=sys.stderr)
            sys.exit(1)

    languages = run("tesseract", "--list-langs").split()
    if "chi_sim" not in languages or "eng" not in languages:
        print("FAIL package: tesseract lacks eng or chi_sim (tools/install-deps.sh installs them)",
              file=sys.stderr)
        sys.exit(1)

    cache = os.path.join(args.build, "package-test")
    os.makedirs(os.path.join(cache, "apt-archives", "partial"), exist_ok=True)
    artifacts = e2e.artifacts_dir()
    apt_log = os.path.join(artifacts, "package-apt.log")
    with open(os.path.join(cache, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        changes = os.path.join(cache, "run")
        try:
            started = time.monotonic()
            out = tempfile.mkdtemp(prefix="viveduza-cpack.", dir=cache)
            deb = make_package(args.cpack, args.build, out)
            package_dir = os.path.join(cache, "deb")
            shutil.rmtree(package_dir, ignore_errors=True)
            os.makedirs(package_dir)
            shutil.move(deb, package_dir)
            shutil.rmtree(out)
            deb_name = os.path.basename(deb)
            log("packaged %s (%d bytes)" % (deb_name,
                                            os.path.getsize(os.path.join(package_dir, deb_name))))

            base = base_root(cache, debian_sources())
            shutil.rmtree(changes, ignore_errors=True)
            root = Root(base, changes, ["%s:/var/cache/apt/archives" % os.path.join(
                cache, "apt-archives"), "%s:/mnt/package:ro" % package_dir])
            before = root.run(["dpkg-query", "-W", "-f", "${Package}\\n"]).split()
            if os.path.exists(apt_log):
                os.remove(apt_log)
            log("apt-get install ./%s in the Debian root" % deb_name)
            root.run(["apt-get", "update", "-q"], apt_log)
            root.run(["apt-get", "install", "-y", "-q", "--no-install-recommends",
                      "/mnt/package/" + deb_name], apt_log)
            after = root.run(["dpkg-query", "-W", "-f", "${Package}\\n"]).split()
            log("apt-get brought in %d packages besides the program" % (len(after) - len(before) - 1))

            installed_version = root.run(["dpkg-query", "-W", "-f", "${Version}",
                                          installed.PROGRAM]).strip()
            check(installed_version == args.version,
                  "dpkg has version %r installed" % installed_version)
            listed = {path[len("/usr/"):] for path in
                      root.run(["dpkg", "-L", installed.PROGRAM]).split("\n")
                      if os.path.isfile(os.path.join(changes, "upper") + path)
                      and not os.path.islink(os.path.join(changes, "upper") + path)}
            installed.check_file_list(listed, installed.expected_files(args.source),
                                      "dpkg -L")
            installed.check_links(os.path.join(changes, "upper", "usr"))
            for program in (installed.PROGRAM, "viveduza-ctl"):
                libraries = root.run(["ldd", "/usr/bin/" + program])
                check("not found" not in libraries, "unresolved libraries:\n" + libraries)
            # The command line the udev rule and the login unit run.
            said = root.run(["viveduza-ctl", "--version"])
            check(said.strip() == "viveduza-ctl " + args.version, "viveduza-ctl --version says %r" % said)

            # The installed layouts place the clicks.
            e2e._program = os.path.join(changes, "upper", "usr/bin", installed.PROGRAM)
            run_in_german(root, args.version)
            run_in_chinese(root, args.version)
            log("ok package: installed and ran on a minimal Debian 12 root in %.0f s"
                % (time.monotonic() - started))
        except e2e.Failure as failure:
            print("FAIL package: %s" % failure, file=sys.stderr)
            sys.exit(1)
        finally:
            shutil.rmtree(changes, ignore_errors=True)


if __name__ == "__main__":
    main()
