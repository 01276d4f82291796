#!/usr/bin/env python3
"""`cmake --install` into a staging folder: the file list, the icons, the
desktop entry and metainfo through their validators; then the installed
tree is moved elsewhere and the program started from there on the
simulated camera with a private home. It has to find its skin relative to
itself (its window comes up at the layout's size, with its title) and end
with status 0 when OK is clicked.

Usage: install_test.py --cmake CMAKE --build BUILD --source SOURCE --version VERSION
Runs under run_under_x.sh.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installed  # noqa: E402
from installed import e2e, check  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    for option in ("--cmake", "--build", "--source", "--version"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="viveduza-install-test.")
    try:
        stage = os.path.join(work, "stage")
        prefix = "/opt/viveduza"
        env = dict(os.environ, DESTDIR=stage)
        result = subprocess.run([args.cmake, "--install", args.build, "--prefix", prefix],
                                env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True)
        check(result.returncode == 0, "cmake --install failed:\n" + result.stdout)
        staged = stage + prefix

        expected = installed.expected_files(args.source)
        installed.check_file_list(installed.files_under(staged), expected, "the install")
        installed.check_links(staged)
        installed.check_icons(staged)
        installed.check_desktop_integration(staged, args.version)
        program_file = os.path.join(staged, "bin", installed.PROGRAM)
        check(os.access(program_file, os.X_OK), "the installed program is not executable")
        found = installed.version_in_program(program_file)
        check(found == args.version, "the installed program says version %r" % found)

        # Relocated: nothing may point back at the prefix it was installed to.
        moved = os.path.join(work, "moved", "elsewhere")
        os.makedirs(os.path.dirname(moved))
        shutil.move(staged, moved)
        program_file = os.path.join(moved, "bin", installed.PROGRAM)
        # The layouts that place the clicks are the installed ones.
        e2e._program = program_file
        layout = e2e.MainLayout()
        command = installed.isolated([program_file])
        with installed.InstalledProgram(command) as program:
            installed.check_main_window(program)
            e2e.window_screenshot("install-moved-prefix", program.window)
            program.click_at(layout.centre("butn_OK"))
            status = program.wait_exit()
            check(status == 0, "the program ended with %d after OK\n%s" % (status,
                                                                            program.log_text()))
        print("ok install: %d files, run from %s" % (len(expected), moved))
    except e2e.Failure as failure:
        print("FAIL install: %s" % failure, file=sys.stderr)
        sys.exit(1)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
