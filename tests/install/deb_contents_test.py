#!/usr/bin/env python3
"""The Debian package as CPack makes it, without installing it: its control
fields, its file list, a Depends that names the package of every library
the program is linked against, and a stripped program that still carries
its version block.

Usage: deb_contents_test.py --cpack CPACK --build BUILD --source SOURCE --version VERSION
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installed  # noqa: E402
from installed import e2e, check, run  # noqa: E402


def make_package(cpack, build, out):
    """Runs CPack for the DEB generator with its work folder in out; returns
    the package's path."""
    result = subprocess.run([cpack, "-G", "DEB", "--config",
                             os.path.join(build, "CPackConfig.cmake"), "-B", out],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    check(result.returncode == 0, "cpack failed:\n" + result.stdout)
    found = glob.glob(os.path.join(out, "*.deb"))
    check(len(found) == 1, "cpack made %d packages: %s" % (len(found), found))
    return found[0]


def depends_names(field):
    """Package names in a Depends field (alternatives flattened)."""
    names = set()
    for clause in field.split(","):
        for alternative in clause.split("|"):
            name = alternative.strip().split(" ")[0].split(":")[0]
            if name:
                names.add(name)
    return names


def needed_libraries(program):
    out = run("objdump", "-p", program)
    return [line.split()[1] for line in out.splitlines() if line.strip().startswith("NEEDED")]


def resolved_libraries(program):
    """Where the dynamic loader finds each library of a program, by name: ldd
    asks the loader itself, which any user may run (ldconfig lives in
    /sbin, off an ordinary user's PATH)."""
    found = {}
    for line in run("ldd", program).splitlines():
        parts = line.strip().split(" => ")
        if len(parts) == 2 and parts[1].startswith("/"):
            found[parts[0]] = parts[1].split(" (")[0]
    return found


def owning_package(library, resolved):
    """The installed package that ships a library the program was linked
    against, at the path the dynamic loader resolved it to."""
    path = resolved.get(library)
    if path:
        for candidate in (path, os.path.realpath(path)):
            result = subprocess.run(["dpkg-query", "-S", candidate], stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, text=True)
            if result.returncode == 0:
                return result.stdout.split(":")[0].strip()
    raise e2e.Failure("no installed package ships %s (the loader found %s)"
                      % (library, path or "nothing"))


def check_package(deb, source, version):
    fields = {name: run("dpkg-deb", "-f", deb, name).strip()
              for name in ("Package", "Version", "Architecture", "Depends", "Section",
                           "Installed-Size", "Description", "Maintainer")}
    check(fields["Package"] == installed.PROGRAM, "Package is %r" % fields["Package"])
    check(fields["Version"] == version, "Version is %r, not %s" % (fields["Version"], version))
    arch = run("dpkg", "--print-architecture").strip()
    check(fields["Architecture"] == arch, "Architecture is %r" % fields["Architecture"])
    check(fields["Maintainer"] and fields["Description"], "no Maintainer or Description")

    members = run("dpkg-deb", "-c", deb).splitlines()
    files = set()
    for line in members:
        parts = line.split(None, 5)
        if parts and parts[0].startswith("-"):
            path = parts[5]
            check(path.startswith("./usr/"), "%s lies outside /usr" % path)
            files.add(path[len("./usr/"):])
    installed.check_file_list(files, installed.expected_files(source), "the package")

    work = tempfile.mkdtemp(prefix="viveduza-deb.")
    try:
        run("dpkg-deb", "-x", deb, work)
        program = os.path.join(work, "usr/bin", installed.PROGRAM)
        sections = run("readelf", "-S", "-W", program)
        check(".debug_info" not in sections and ".symtab" not in sections,
              "the packaged program is not stripped")
        found = installed.version_in_program(program)
        check(found == version, "the packaged program says version %r" % found)
        installed.check_icons(os.path.join(work, "usr"))
        installed.check_links(os.path.join(work, "usr"))

        depends = depends_names(fields["Depends"])
        for font in ("fonts-dejavu-core", "fonts-wqy-microhei"):
            check(font in depends, "Depends does not name %s" % font)
        resolved = resolved_libraries(program)
        for library in needed_libraries(program):
            package = owning_package(library, resolved).split(":")[0]
            check(package in depends, "%s (%s) is not in Depends: %s"
                  % (package, library, fields["Depends"]))
        size = os.path.getsize(deb)
        print("package %s: %d bytes, Installed-Size %s KiB, %d files, Depends: %s"
              % (os.path.basename(deb), size, fields["Installed-Size"], len(files),
                 fields["Depends"]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--cpack", "--build", "--source", "--version"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    out = tempfile.mkdtemp(prefix="viveduza-cpack.")
    try:
        check_package(make_package(args.cpack, args.build, out), args.source, args.version)
        print("ok deb_contents")
    except e2e.Failure as failure:
        print("FAIL deb_contents: %s" % failure, file=sys.stderr)
        sys.exit(1)
    finally:
        shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    main()
