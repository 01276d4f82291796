#!/usr/bin/env python3
"""The udev rule and the keeper's user unit as installed: checked with the
tools Debian ships (systemd-analyze verify for the unit, udevadm reading the
rule with the system's own rules), enabled at login, and its command line
run as the service manager would run it, on a simulated camera.

Usage: units_test.py --cmake CMAKE --build BUILD
"""

import argparse
import configparser
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

RULE = "lib/udev/rules.d/70-viveduza-property.rules"
KEEPER_UNIT = "lib/systemd/user/viveduza-property-keeper.service"
WANTS_LINK = "lib/systemd/user/default.target.wants/viveduza-property-keeper.service"
SKIP = 77


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(*command, **kwargs):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)


def exec_start(unit_path):
    unit = configparser.ConfigParser(interpolation=None, strict=False)
    unit.optionxform = str
    unit.read(unit_path)
    return unit["Service"]["ExecStart"], unit


def verify_units(prefix, work):
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    result = run("systemd-analyze", "--user", "verify", os.path.join(prefix, KEEPER_UNIT), env=env)
    check(result.returncode == 0 and not result.stdout.strip(),
          "systemd-analyze verify %s:\n%s" % (KEEPER_UNIT, result.stdout))


def verify_rule(prefix, work):
    """udevadm reads every rules file with the system's own; a line it cannot
    parse is reported with the file's name. The rule stands alone in a
    private mount of /etc/udev/rules.d, so the machine's rules stay as they
    are."""
    if shutil.which("udevadm") is None or shutil.which("unshare") is None:
        return "udevadm or unshare missing"
    rules = os.path.join(work, "rules.d")
    os.makedirs(rules)
    shutil.copy(os.path.join(prefix, RULE), rules)
    name = os.path.basename(RULE)
    result = run("unshare", "-m", "sh", "-c",
                 'mount --bind "$1" /etc/udev/rules.d && udevadm test --action=add /sys/class/mem/null',
                 "sh", rules)
    if "Reading rules file: /etc/udev/rules.d/" + name not in result.stdout:
        return "udevadm could not be run in a private mount namespace:\n" + result.stdout[-2000:]
    problems = [line for line in result.stdout.splitlines() if name + ":" in line]
    check(not problems, "udevadm reports on the rule:\n" + "\n".join(problems))
    # The capture test needs ID_V4L_CAPABILITIES, which the system's
    # persistent-v4l rules set before this rule's number.
    system = [d for d in ("/usr/lib/udev/rules.d", "/lib/udev/rules.d")
              if os.path.exists(os.path.join(d, "60-persistent-v4l.rules"))]
    check(system, "no 60-persistent-v4l.rules sets ID_V4L_CAPABILITIES")
    with open(os.path.join(system[0], "60-persistent-v4l.rules")) as f:
        check("v4l_id" in f.read(), "60-persistent-v4l.rules does not run v4l_id")
    check(name < "60" or name > "60-persistent-v4l.rules", "the rule runs before the v4l properties exist")
    with open(os.path.join(prefix, RULE)) as f:
        rule = [line for line in f if line.strip() and not line.startswith("#")]
    check(len(rule) == 1, "the rules file holds %d rules" % len(rule))
    for part in ('ACTION=="add"', 'SUBSYSTEM=="video4linux"', 'ENV{ID_V4L_CAPABILITIES}=="*:capture:*"',
                 'TAG+="systemd"', 'ENV{SYSTEMD_USER_WANTS}+="viveduza-property-keeper.service"'):
        check(part in rule[0], "the rule lacks " + part)
    return None


def run_command_line(prefix, work):
    """The unit's command line, as the service manager runs it, on a
    simulated camera that lost what was last set on it: the keeper applies
    it, says so, and ends at SIGTERM with status 0; with auto-restore off it
    leaves the camera as it came."""
    ctl = os.path.join(prefix, "bin", "viveduza-ctl")
    state = os.path.join(work, "camera.state")
    runtime = os.path.join(work, "keeper-runtime")
    os.makedirs(runtime, mode=0o700)
    camera = ("device\nfriendly USB Camera\n"
              "display @device:pnp:\\\\?\\usb#vid_1b3f&pid_2247&mi_00#SN-1"
              "#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\video0\n"
              "property VideoProcAmp_Brightness min -64 max 64 default 0 caps manual value %d mode manual\n")
    env = dict(os.environ, VIVEDUZA_CAMERA="sim:" + state, VIVEDUZA_SIM_STATE=state,
               XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_RUNTIME_DIR=runtime)

    def ctl_run(*args):
        result = subprocess.run([ctl, *args], env=env, capture_output=True, text=True)
        check(result.returncode == 0, "%s: %d\n%s%s" % (args, result.returncode, result.stdout, result.stderr))
        return result.stdout

    def keeper_says(expected):
        command, _ = exec_start(os.path.join(prefix, KEEPER_UNIT))
        argv = command.split()
        check(argv[0] == ctl, "the unit runs %s, not the installed %s" % (argv[0], ctl))
        log = open(os.path.join(work, "keeper.log"), "w+")
        keeper = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=log)
        said = ""
        try:
            for _ in range(200):
                log.seek(0)
                said = log.read()
                if expected in said:
                    break
                time.sleep(0.05)
        finally:
            keeper.send_signal(signal.SIGTERM)
            status = keeper.wait(timeout=30)
        check(expected in said, "the keeper did not say %r:\n%s" % (expected, said))
        check(status == 0, "the keeper ended with %d at SIGTERM:\n%s" % (status, said))

    with open(state, "w") as f:
        f.write(camera % 0)
    ctl_run("set", "brightness", "-30")
    # Plugged in again at its default: the keeper puts the last settings back.
    with open(state, "w") as f:
        f.write(camera % 0)
    keeper_says("last settings applied: brightness=-30")
    check(re.search(r"brightness .* -30  manual", ctl_run("show", "brightness")), "the keeper did not apply -30")
    # Turned off, the keeper leaves the camera as it comes.
    ctl_run("auto-restore", "off")
    with open(state, "w") as f:
        f.write(camera % 0)
    keeper_says("auto-restore is off, left as it came")
    check(re.search(r"brightness .* 0  manual", ctl_run("show", "brightness")), "auto-restore off still applied")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    if shutil.which("systemd-analyze") is None:
        print("SKIP: systemd-analyze is not installed")
        sys.exit(SKIP)
    work = tempfile.mkdtemp(prefix="viveduza-units.")
    try:
        # Installed where it runs: the units name the program by this path.
        prefix = os.path.join(work, "prefix")
        result = run(args.cmake, "--install", args.build, "--prefix", prefix)
        check(result.returncode == 0, "cmake --install failed:\n" + result.stdout)
        for path in (RULE, KEEPER_UNIT):
            check(os.path.isfile(os.path.join(prefix, path)), path + " is not installed")
        link = os.path.join(prefix, WANTS_LINK)
        check(os.path.islink(link) and os.readlink(link) == "../viveduza-property-keeper.service",
              "the keeper is not enabled for default.target")
        _, unit = exec_start(os.path.join(prefix, KEEPER_UNIT))
        check(unit["Install"]["WantedBy"] == "default.target", "the keeper is not wanted at login")
        # Ready once it has looked at every camera, so that a start waits for that.
        check(unit["Service"]["Type"] == "notify", "the keeper is not a notify service")
        verify_units(prefix, work)
        skipped = verify_rule(prefix, work)
        run_command_line(prefix, work)
        if skipped:
            print("SKIP udev rule check: " + skipped)
        print("ok units: systemd-analyze verify, udevadm" + (" (skipped)" if skipped else "") + ", command line")
    except Failure as failure:
        print("FAIL units: %s" % failure, file=sys.stderr)
        sys.exit(1)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
