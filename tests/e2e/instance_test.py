#!/usr/bin/env python3
"""One copy of the program per user and program name: copies started at the
same instant (a double click, a launcher and a shortcut together) leave
exactly one window, for each program name and each user; a file another
user leaves where the block used to be changes nothing; a copy under a name
that differs only in letter case raises the first one's window.

A second user is a user id without an account, taken with root's rights;
without root those cases are skipped.

Usage: instance_test.py --program PATH [CASE...]
"""

import os
import random
import shutil
import signal
import string
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import viveduza_e2e as e2e  # noqa: E402
from viveduza_e2e import check  # noqa: E402

COPIES = 20
ROUNDS = 20
# An ordinary user that owns nothing else on the machine.
OTHER_UID = 61234


def need_root(what):
    if os.geteuid() != 0:
        raise e2e.Skipped(what + " needs root, to act as a second user")


class Programs:
    """The program file under names of this test's own, in a folder every
    user may read, with the skin beside it."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="viveduza-e2e-instance.")
        os.chmod(self.folder, 0o755)
        os.makedirs(os.path.join(self.folder, "bin"))
        os.makedirs(os.path.join(self.folder, "share"))
        os.symlink(os.path.join(e2e.build_dir(), "share", "viveduza-property"),
                   os.path.join(self.folder, "share", "viveduza-property"))
        self.tag = "".join(random.choice(string.ascii_lowercase) for _ in range(6))

    def named(self, name):
        """The program under `name` (with this run's tag, so that tests side
        by side never meet)."""
        path = os.path.join(self.folder, "bin", name + "-" + self.tag)
        if not os.path.exists(path):
            shutil.copy2(e2e._program, path)
            os.chmod(path, 0o755)
        return path

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)


class User:
    """Who starts copies: a home of their own and the environment the
    program sees. Root's copies have a runtime folder, as a desktop login
    gives; the other user's have none, so their block is in their cache
    folder."""

    def __init__(self, uid):
        self.uid = uid
        self.home = tempfile.mkdtemp(prefix="viveduza-e2e-user.")
        env = dict(os.environ)
        for name in ("LC_ALL", "LC_MESSAGES", "LANGUAGE", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"):
            env.pop(name, None)
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CONFIG_DIRS": os.path.join(self.home, "xdg-dirs"),
            "LANG": "C.UTF-8",
            "VIVEDUZA_CAMERA": "sim",
        })
        if uid == os.geteuid():
            runtime = os.path.join(self.home, "runtime")
            os.makedirs(runtime, mode=0o700)
            env["XDG_RUNTIME_DIR"] = runtime
        else:
            os.chown(self.home, uid, uid)
        self.env = env

    def spawn(self, program):
        extra = {} if self.uid == os.geteuid() else {"user": self.uid, "group": self.uid,
                                                    "extra_groups": []}
        return subprocess.Popen([program], env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **extra)

    def close(self):
        shutil.rmtree(self.home, ignore_errors=True)


def shown_windows():
    """pid -> number of mapped main windows, for every program on the display."""
    out = e2e.run("xdotool", "search", "--onlyvisible", "--name", "^%s$" % e2e.TITLE,
                  check_status=False)
    counts = {}
    for window in out.split():
        pid = e2e.run("xdotool", "getwindowpid", window, check_status=False).strip()
        if pid.isdigit():
            counts[int(pid)] = counts.get(int(pid), 0) + 1
    return counts


def stop(processes):
    for process in processes:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
    for process in processes:
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def race(groups, rounds=ROUNDS):
    """Starts COPIES copies per group (a user and a program file) at once,
    interleaved, `rounds` times. A round is over when every copy has either
    ended or shows its window; its windows are counted per group. Fails
    unless every group had exactly one window in every round."""
    table = []
    for number in range(1, rounds + 1):
        started = []
        for _ in range(COPIES):
            for group, (user, program) in enumerate(groups):
                started.append((group, user.spawn(program)))
        try:
            def settled():
                shown = shown_windows()
                if all(p.poll() is not None or shown.get(p.pid) for _, p in started):
                    return [shown]  # a round without a window is over too
                return None
            try:
                shown = e2e.wait_until(settled, "round %d to settle" % number, timeout=60)[0]
            except e2e.Failure:
                alive = [p.pid for _, p in started if p.poll() is None]
                raise e2e.Failure("round %d: copies %r still run, windows %r"
                                  % (number, alive, shown_windows()))
            windows = [sum(shown.get(p.pid, 0) for g, p in started if g == group)
                       for group in range(len(groups))]
            statuses = {p.returncode for _, p in started if p.poll() is not None}
            check(statuses <= {0}, "round %d: a copy ended with %r" % (number, statuses))
            table.append(windows)
        finally:
            stop([p for _, p in started])
    print("windows per round (one column per group): " +
          " ".join("/".join(str(w) for w in windows) for windows in table))
    wrong = [(i + 1, windows) for i, windows in enumerate(table) if windows != [1] * len(groups)]
    check(not wrong, "rounds without exactly one window per group: %r" % wrong)


def race_one_name():
    programs = Programs()
    user = User(os.geteuid())
    try:
        race([(user, programs.named("viveduza-property"))])
    finally:
        user.close()
        programs.close()


def race_two_names():
    programs = Programs()
    user = User(os.geteuid())
    try:
        race([(user, programs.named("viveduza-property")), (user, programs.named("viveduza-cam"))])
    finally:
        user.close()
        programs.close()


def race_two_users():
    need_root("starting copies as two users")
    programs = Programs()
    me = User(os.geteuid())
    other = User(OTHER_UID)
    try:
        program = programs.named("viveduza-property")
        race([(me, program), (other, program)])
    finally:
        other.close()
        me.close()
        programs.close()


def raises_first(first, second_program, env):
    """A second copy started while another window has the focus ends with
    0 and brings the first copy's window to the front."""
    other = subprocess.Popen(["xmessage", "-center", "another window"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        e2e.wait_until(lambda: e2e.active_window() not in (0, first.window),
                       "another window to become active")
        second = subprocess.Popen([second_program], env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            status = second.wait(timeout=e2e.POLL_SECONDS)
        except subprocess.TimeoutExpired:
            stop([second])
            raise e2e.Failure("the second copy did not end")
        check(status == 0, "the second copy ended with %d" % status)
        e2e.wait_until(lambda: e2e.active_window() == first.window,
                       "the first copy's window to become active")
        check(first.process.poll() is None, "the first copy ended")
        check(len(first.windows()) == 1, "more than one window is shown")
    finally:
        other.terminate()
        other.wait()


def another_users_block():
    """Another user's file where the block was kept before (the shared
    memory folder, named after the program file and our user), open to us
    or not: our copies still find each other."""
    need_root("planting another user's file")
    programs = Programs()
    program = programs.named("viveduza-property")
    planted = "/dev/shm/%s-%d.instance" % (os.path.basename(program), os.geteuid())
    try:
        for mode in (0o600, 0o666):
            with open(planted, "wb") as f:
                f.write(bytes(260))
            os.chown(planted, OTHER_UID, OTHER_UID)
            os.chmod(planted, mode)
            with e2e.Program(program=program) as first:
                raises_first(first, program, first.env)
            os.unlink(planted)
    finally:
        if os.path.exists(planted):
            os.unlink(planted)
        programs.close()


def letter_case():
    programs = Programs()
    program = programs.named("viveduza-property")
    folder, name = os.path.split(program)
    shouting = os.path.join(folder, name.upper())
    os.link(program, shouting)
    try:
        with e2e.Program(program=program) as first:
            raises_first(first, shouting, first.env)
    finally:
        programs.close()


CASES = {
    "race_one_name": race_one_name,
    "race_two_names": race_two_names,
    "race_two_users": race_two_users,
    "another_users_block": another_users_block,
    "letter_case": letter_case,
}

if __name__ == "__main__":
    e2e.main(CASES)
