#!/usr/bin/env bash
# Installs what the project needs, builds, and runs every test: the unit and
# end-to-end tests, the Debian package on a fresh Debian 12 root, the camera
# code on real kernel drivers in a VM and the keeper's users and seats on a
# booted Debian 12 (when ../shared/kernel-rig is there), the unit
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and
# each fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${VIVEDUZA_JOBS:-$(nproc)}
fuzz_seconds=${VIVEDUZA_FUZZ_SECONDS:-20}

tools/install-deps.sh --test

step() { printf '\n== %s\n' "$*"; }

# What the closing lines say besides pass or fail: tests that did not run,
# and tests that passed only on another try, so neither hides behind
# ctest's "100% tests passed".
notes=()
finish() {
  local status=$?
  printf '\n'
  [ ${#notes[@]} -eq 0 ] || printf '%s\n' "${notes[@]}"
  if [ "$status" -ne 0 ]; then
    printf '== FAILED (status %d)\n' "$status"
  elif [ ${#notes[@]} -eq 0 ]; then
    printf '== every step passed\n'
  else
    printf '== passed, with the notes above\n'
  fi
}
trap finish EXIT

# The notes on one ctest run, from its JUnit report (final results, each
# skipped test's last output line) and its LastTest.log (every try).
ctest_notes() {
  python3 - "$1" "$2" "$3" <<'PY'
import collections
import re
import sys
import xml.etree.ElementTree as ET
junit, log, where = sys.argv[1:]
tries = collections.Counter()
with open(log, errors="replace") as f:
    for line in f:
        found = re.match(r"\d+/\d+ Testing: (.+)$", line.rstrip("\n"))
        if found:
            tries[found.group(1)] += 1
for case in ET.parse(junit).getroot().iter("testcase"):
    name, status = case.get("name"), case.get("status")
    if status == "notrun":
        # GoogleTest prints its reason on the line after "file:line: Skipped"
        # and closes with lines of its own in brackets; other tests' reason
        # is their last line.
        lines = [l.strip() for l in (case.findtext("system-out") or "").splitlines() if l.strip()]
        reason = next((lines[i + 1] for i in range(len(lines) - 1) if lines[i].endswith(": Skipped")),
                      None)
        if reason is None:
            own = [l for l in lines if not l.startswith("[")]
            reason = own[-1] if own else "no reason given"
        print("NOT RUN (%s): %s was skipped: %s" % (where, name, reason))
    elif tries[name] > 1:
        outcome = "passed on try %d" if status == "run" else "failed all %d tries"
        print("RETRIED: %s %s (every try's output is in %s)"
              % (name, outcome % tries[name], log))
PY
}

# ctest in build folder DIR with the remaining arguments; its notes are
# kept for the end of the run.
run_ctest() {
  local dir=$1
  shift
  local junit="$root/$dir/Testing/junit.xml"
  local status=0 line
  rm -f "$junit"
  ctest --test-dir "$dir" --output-on-failure --output-junit "$junit" "$@" || status=$?
  if [ -f "$junit" ]; then
    while IFS= read -r line; do
      notes+=("$line")
    done < <(ctest_notes "$junit" "$dir/Testing/Temporary/LastTest.log" "$dir")
  fi
  return "$status"
}

step "build and test"
cmake -S . -B build -G Ninja -DVIVEDUZA_WERROR=ON -DVIVEDUZA_TESTS=ON -DVIVEDUZA_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
run_ctest build -j "$jobs" -LE 'package|e2e|rig'

# The real program under real X servers: fewer at a time, since a starved
# window manager or X server can drop a fast drag's pointer motion; a case
# that still loses one is run again (at most three times) rather than
# failing the run on the machine's load.
step "end-to-end tests under Xvfb"
run_ctest build -j 4 -L e2e --repeat until-pass:3

# A step of machines the kernel rig boots (SCRIPT, its artifacts folder
# ARTIFACTS): status 77 means none could run, and each boot that could not
# is listed in ARTIFACTS/skipped; both are notes, any other failure ends the
# run. WHAT names the step's tests, CASE one of its cases.
rig_step() {  # SCRIPT ARTIFACTS WHAT CASE
  local status=0 name
  "$1" --build build || status=$?
  [ "$status" = 0 ] || [ "$status" = 77 ] || exit "$status"
  if [ "$status" = 77 ]; then
    notes+=("NOT RUN: $3 were skipped (the step's own lines say why)")
    return 0
  fi
  [ -f "$2/skipped" ] || return 0
  while read -r name; do
    notes+=("NOT RUN: $4 $name was skipped: its machine could not boot or be set up (the step's own lines say why)")
  done <"$2/skipped"
}

# On its own: it downloads from the Debian archive on a first run and
# installs into a chroot (root only; skipped otherwise).
step "Debian package on a minimal Debian 12 root"
run_ctest build -L package

# The camera code against the kernel's own drivers (vivid, and uvcvideo on
# an emulated USB webcam) in throwaway VMs of ../shared/kernel-rig; without
# the rig, or when it cannot boot, the step says so and is skipped.
step "real kernel camera drivers in a VM"
rig_step tests/rig/run_rig.sh build/rig-artifacts "the real kernel camera drivers" "real-driver case"

# Users, seats and access on a real service manager and logind: a booted
# Debian 12 of the rig's desk/ with the package installed; skipped like the
# step before when the rig is absent, needs root, or cannot boot.
step "users and seats on a booted Debian 12 (desk rig)"
rig_step tests/desk/run_desk.sh build/desk-artifacts "the desk rig's users and seats" "desk case"

step "sanitizer build (address, undefined behaviour): unit tests"
cmake -S . -B build-asan -G Ninja -DVIVEDUZA_WERROR=ON -DVIVEDUZA_SANITIZE=ON \
  -DVIVEDUZA_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0" \
  run_ctest build-asan -L unit -j "$jobs"

if [ -f fuzz/CMakeLists.txt ]; then
  step "fuzz targets, ${fuzz_seconds}s each"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVIVEDUZA_FUZZ=ON \
    -DVIVEDUZA_TESTS=OFF -DVIVEDUZA_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-fuzz -j "$jobs"
  for target in build-fuzz/fuzz/*_fuzz; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="$root/build-fuzz/corpus/$name"
    mkdir -p "$corpus"
    seeds=()
    [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
    dict=()
    [ -f "$root/fuzz/${name%_fuzz}.dict" ] && dict=("-dict=$root/fuzz/${name%_fuzz}.dict")
    "$target" -max_total_time="$fuzz_seconds" -print_final_stats=1 "${dict[@]}" "$corpus" "${seeds[@]}" \
      2>"build-fuzz/$name.log" || { tail -n 40 "build-fuzz/$name.log"; exit 1; }
    printf '%s: %s\n' "$name" "$(grep -m1 'stat::number_of_executed_units' "build-fuzz/$name.log" || echo done)"
  done
fi
