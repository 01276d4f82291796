#!/usr/bin/env bash
# Runs the real-driver checks: each case of cases.sh boots one throwaway VM
# of the kernel rig (../shared/kernel-rig beside the repository or its main
# checkout, or $VIVEDUZA_KERNEL_RIG) and runs viveduza-rig-check with the case's suites in
# it. Prints one "N passed, M failed" line per case.
#
# Usage: run_rig.sh [--build DIR] [--jobs N] [CASE...]   (default: every case)
#
# Exit status: 0 when every case passed, 1 when a check failed, 77 when no
# case ran because the rig is absent or cannot boot (said plainly).
#
# Adding a case: a line in cases.sh,
#   rig_case NAME vivid|uvc [RIG OPTIONS...] -- SUITE[:ARG,...]...
# where the rig options are those of run-vivid.sh / run-uvc.sh (-f to bring
# a file into the VM; $BIN is the build's bin/ folder, $BUILD the build, $SRC
# the sources, $ARTIFACTS a folder for files made for the VM). A suite is a C++
# function registered with RIG_SUITE in a file of this folder (add it to
# CMakeLists.txt); rig_check.h has the check helpers.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
help_lines=2,17
# shellcheck source=rig_options.sh
source "$here/rig_options.sh" "$@"

if [ ! -x "$rig/vivid/run-vivid.sh" ] || [ ! -x "$rig/uvc/run-uvc.sh" ]; then
  echo "real-driver tests SKIPPED: no kernel rig at $rig"
  exit 77
fi
rig="$(cd "$rig" && pwd)"
BUILD="$build"
BIN="$build/bin"
SRC="$root"
check="$BIN/viveduza-rig-check"
[ -x "$check" ] || { echo "run_rig.sh: $check is not built" >&2; exit 1; }
# Two VMs at a time need about 4 cores to gain anything under TCG.
[ -n "$jobs" ] || jobs=$(( $(nproc) / 4 )); [ "$jobs" -ge 1 ] || jobs=1

artifacts="$build/rig-artifacts"
mkdir -p "$artifacts"
ARTIFACTS="$artifacts"

names=() rigs=() 
declare -A rig_args suites
rig_case() {
  local name="$1" kind="$2"; shift 2
  local options=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
  [ "${1:-}" = -- ] && shift
  if [ ${#only[@]} -gt 0 ] && [[ " ${only[*]} " != *" $name "* ]]; then return 0; fi
  names+=("$name"); rigs+=("$kind")
  rig_args[$name]="$(printf '%q ' "${options[@]}")"
  suites[$name]="$(printf '%q ' "$@")"
}
# shellcheck source=cases.sh
source "$here/cases.sh"
[ ${#names[@]} -gt 0 ] || { echo "run_rig.sh: no case named ${only[*]}" >&2; exit 1; }

run_case() {  # index
  local name="${names[$1]}" kind="${rigs[$1]}" script start status
  case "$kind" in
    vivid) script="$rig/vivid/run-vivid.sh" ;;
    uvc) script="$rig/uvc/run-uvc.sh" ;;
    *) echo "unknown rig $kind" >"$artifacts/$name.err"; echo 2 >"$artifacts/$name.status"; return ;;
  esac
  start=$(date +%s.%N)
  eval "\"\$script\" ${rig_args[$name]} \"\$check\" --bin \"\$BIN\" ${suites[$name]}" \
    >"$artifacts/$name.out" 2>"$artifacts/$name.err" </dev/null
  status=$?
  echo "$status" >"$artifacts/$name.status"
  awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f\n", e - s }' >"$artifacts/$name.seconds"
}

echo "kernel rig: $rig (${#names[@]} boots, $jobs at a time; output in $artifacts)"
total_start=$(date +%s.%N)

# On first use the rig installs its host packages with apt-get: boots started
# side by side each ran it, and all but one failed on dpkg's lock and were
# skipped. So the rig is set up once before them: vivid's own --setup (host
# packages and kernel), and, where a case needs the webcam, one empty webcam
# boot (its build tools, modules and responder).
setup_kinds=" ${rigs[*]} "
if ! { "$rig/vivid/run-vivid.sh" --setup &&
       { [[ $setup_kinds != *" uvc "* ]] || "$rig/uvc/run-uvc.sh" -t 30 /bin/true; }; } \
     >"$artifacts/setup.log" 2>&1 </dev/null; then
  : >"$artifacts/skipped"
  echo "real-driver tests SKIPPED: the rig could not be set up:"
  tail -n 15 "$artifacts/setup.log" | sed 's/^/    /'
  exit 77
fi
running=0
for i in "${!names[@]}"; do
  rm -f "$artifacts/${names[$i]}".{out,err,status,seconds}
  run_case "$i" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
done
wait

# The cases that could not boot, one a line, for the caller's closing notes.
: >"$artifacts/skipped"
failed=0 ran=0 unbootable=0
for i in "${!names[@]}"; do
  name="${names[$i]}"
  status=$(cat "$artifacts/$name.status" 2>/dev/null || echo 125)
  seconds=$(cat "$artifacts/$name.seconds" 2>/dev/null || echo "?")
  summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$artifacts/$name.out" | tail -n 1)
  case "$status" in
    0) ran=$((ran + 1)); echo "rig $name (${rigs[$i]}): ${summary:-no summary} (${seconds} s)" ;;
    125)
      unbootable=$((unbootable + 1))
      echo "$name" >>"$artifacts/skipped"
      echo "rig $name (${rigs[$i]}): SKIPPED, the rig could not boot or set up the VM (${seconds} s):"
      tail -n 15 "$artifacts/$name.err" | sed 's/^/    /' ;;
    *)
      ran=$((ran + 1)); failed=$((failed + 1))
      echo "rig $name (${rigs[$i]}): FAILED with status $status: ${summary:-no summary} (${seconds} s)"
      grep -E '^(FAIL|==) ' "$artifacts/$name.out" | grep -B1 '^FAIL' | sed 's/^/    /'
      [ "$status" = 124 ] && echo "    (timed out)"
      echo "    --- stderr (tail):"; tail -n 20 "$artifacts/$name.err" | sed 's/^/    /' ;;
  esac
done
awk -v s="$total_start" -v e="$(date +%s.%N)" -v n="${#names[@]}" \
  'BEGIN { printf "kernel rig: %d boots in %.1f s\n", n, e - s }'
[ "$failed" -eq 0 ] || exit 1
if [ "$ran" -eq 0 ]; then
  echo "real-driver tests SKIPPED: the rig could not boot a VM"
  exit 77
fi
exit 0
