#!/usr/bin/env python3
"""The udev rule and the user units as installed: checked with the tools
Debian ships (systemd-analyze verify for the units, udevadm reading the
rule with the system's own rules), enabled at login, and their command
lines run as the service manager would run them, on a simulated camera.

Usage: units_test.py --cmake CMAKE --build BUILD
"""

import argparse
import configparser
import os
import re
import shutil
import subprocess
import sys
import tempfile

RULE = "lib/udev/rules.d/70-viveduza-property.rules"
LOGIN_UNIT = "lib/systemd/user/viveduza-property-restore.service"
CAMERA_UNIT = "lib/systemd/user/viveduza-property-restore@.service"
WANTS_LINK = "lib/systemd/user/default.target.wants/viveduza-property-restore.service"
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
    for unit in (LOGIN_UNIT, CAMERA_UNIT):
        result = run("systemd-analyze", "--user", "verify", os.path.join(prefix, unit), env=env)
        check(result.returncode == 0 and not result.stdout.strip(),
              "systemd-analyze verify %s:\n%s" % (unit, result.stdout))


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
                 'TAG+="systemd"', 'ENV{SYSTEMD_USER_WANTS}+="viveduza-property-restore@%k.service"'):
        check(part in rule[0], "the rule lacks " + part)
    return None


def run_command_lines(prefix, work):
    """The units' command lines, %I as the service manager fills it in for
    /dev/video0, on a simulated camera whose profile was remembered."""
    ctl = os.path.join(prefix, "bin", "viveduza-ctl")
    state = os.path.join(work, "camera.state")
    with open(state, "w") as f:
        f.write("device\nfriendly USB Camera\n"
                "display @device:pnp:\\\\?\\usb#vid_1b3f&pid_2247&mi_00#SN-1"
                "#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\video0\n"
                "property VideoProcAmp_Brightness min -64 max 64 default 0 caps manual\n")
    env = dict(os.environ, VIVEDUZA_CAMERA="sim:" + state, VIVEDUZA_SIM_STATE=state,
               XDG_CONFIG_HOME=os.path.join(work, "config"))

    def ctl_run(*args):
        result = subprocess.run([ctl, *args], env=env, capture_output=True, text=True)
        check(result.returncode == 0, "%s: %d\n%s%s" % (args, result.returncode, result.stdout, result.stderr))
        return result.stdout

    ctl_run("set", "brightness", "-30")
    ctl_run("save", "Evening")
    for unit, instance in ((LOGIN_UNIT, None), (CAMERA_UNIT, "video0")):
        ctl_run("set", "brightness", "0")
        command, _ = exec_start(os.path.join(prefix, unit))
        if instance:
            command = command.replace("%I", instance)
        argv = command.split()
        check(argv[0] == ctl, "%s runs %s, not the installed %s" % (unit, argv[0], ctl))
        result = subprocess.run(argv, env=env, capture_output=True, text=True)
        check(result.returncode == 0, "%s: %s ended with %d\n%s" % (unit, command, result.returncode, result.stderr))
        shown = ctl_run("show", "brightness")
        check(re.search(r"brightness .* -30  manual", shown), "%s did not apply the profile:\n%s" % (unit, shown))
    # Turned off, the system's runs change nothing.
    ctl_run("auto-restore", "off")
    ctl_run("set", "brightness", "0")
    command, _ = exec_start(os.path.join(prefix, CAMERA_UNIT))
    subprocess.run(command.replace("%I", "video0").split(), env=env, check=True, capture_output=True)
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
        for path in (RULE, LOGIN_UNIT, CAMERA_UNIT):
            check(os.path.isfile(os.path.join(prefix, path)), path + " is not installed")
        link = os.path.join(prefix, WANTS_LINK)
        check(os.path.islink(link) and os.readlink(link) == "../viveduza-property-restore.service",
              "the login unit is not enabled for default.target")
        _, unit = exec_start(os.path.join(prefix, LOGIN_UNIT))
        check(unit["Install"]["WantedBy"] == "default.target", "the login unit is not wanted at login")
        for path in (LOGIN_UNIT, CAMERA_UNIT):
            _, unit = exec_start(os.path.join(prefix, path))
            check(unit["Service"]["Type"] == "oneshot", path + " is not a oneshot service")
        verify_units(prefix, work)
        skipped = verify_rule(prefix, work)
        run_command_lines(prefix, work)
        if skipped:
            print("SKIP udev rule check: " + skipped)
        print("ok units: systemd-analyze verify, udevadm" + (" (skipped)" if skipped else "") + ", command lines")
    except Failure as failure:
        print("FAIL units: %s" % failure, file=sys.stderr)
        sys.exit(1)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
