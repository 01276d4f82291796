#!/usr/bin/env bash
# Runs the desk cases: each case of cases.sh boots a throwaway Debian 12
# with systemd, udev, logind and users alice and bob (the kernel rig's
# desk/run-desk.sh, ../shared/kernel-rig beside the repository or its main
# checkout, or $VIVEDUZA_KERNEL_RIG), installs the Debian package built from
# this build, and runs the case's script as root. Prints one
# "N passed, M failed" line per case.
#
# Usage: run_desk.sh [--build DIR] [--jobs N] [CASE...]   (default: every case,
#        a quarter of the cores' boots at a time)
#
# Exit status: 0 when every case passed, 1 when a check failed, 77 when no
# case ran (no rig, not root, or no boot), said plainly.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
help_lines=2,13
# shellcheck source=../rig/rig_options.sh
source "$here/../rig/rig_options.sh" "$@"
desk="$rig/desk/run-desk.sh"
if [ ! -x "$desk" ]; then
  echo "desk tests SKIPPED: no desk rig at $rig/desk"
  exit 77
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "desk tests SKIPPED: the desk rig boots its image as root only"
  exit 77
fi

# A booted machine wants about 4 cores under TCG to gain from a second.
[ -n "$jobs" ] || jobs=$(( $(nproc) / 4 )); [ "$jobs" -ge 1 ] || jobs=1

artifacts="$build/desk-artifacts"
mkdir -p "$artifacts"
# The package as a user would install it, made from this build.
rm -rf "$artifacts/deb"
if ! cpack -G DEB -B "$artifacts/deb" --config "$build/CPackConfig.cmake" >"$artifacts/cpack.log" 2>&1; then
  echo "run_desk.sh: the package could not be made (see $artifacts/cpack.log)" >&2
  exit 1
fi
DEB="$(ls "$artifacts"/deb/*.deb | head -n 1)"

names=()
declare -A options
desk_case() {
  local name="$1"; shift
  local opts=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do opts+=("$1"); shift; done
  [ "${1:-}" = -- ] && shift
  if [ ${#only[@]} -gt 0 ] && [[ " ${only[*]} " != *" $name "* ]]; then return 0; fi
  names+=("$name")
  options[$name]="$(printf '%q ' "${opts[@]}") $(printf '%q' "$here/$1")"
}
# shellcheck source=cases.sh
source "$here/cases.sh"
[ ${#names[@]} -gt 0 ] || { echo "run_desk.sh: no case named ${only[*]}" >&2; exit 1; }

# The image and whatever the package needs, once, before the boots run side by side.
if ! "$desk" --setup -d "$DEB" >"$artifacts/setup.log" 2>&1; then
  echo "desk tests SKIPPED: the desk rig could not be set up:"
  tail -n 15 "$artifacts/setup.log" | sed 's/^/    /'
  exit 77
fi

run_case() {  # name
  local name="$1" start status
  start=$(date +%s.%N)
  eval "\"\$desk\" -d \"\$DEB\" -f \"\$here/lib.sh\" -j \"\$artifacts/$name.journal\" ${options[$name]}" \
    >"$artifacts/$name.out" 2>"$artifacts/$name.err" </dev/null
  status=$?
  echo "$status" >"$artifacts/$name.status"
  awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f\n", e - s }' >"$artifacts/$name.seconds"
}

echo "desk rig: $rig/desk (${#names[@]} boots, $jobs at a time; output in $artifacts)"
total_start=$(date +%s.%N)
running=0
for name in "${names[@]}"; do
  rm -f "$artifacts/$name".{out,err,status,seconds,journal}
  run_case "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
done
wait

# The cases that could not boot, one a line, for the caller's closing notes.
: >"$artifacts/skipped"
failed=0 ran=0
for name in "${names[@]}"; do
  status=$(cat "$artifacts/$name.status" 2>/dev/null || echo 125)
  seconds=$(cat "$artifacts/$name.seconds" 2>/dev/null || echo "?")
  summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$artifacts/$name.out" | tail -n 1)
  case "$status" in
    0) ran=$((ran + 1)); echo "desk $name: ${summary:-no summary} (${seconds} s)" ;;
    125)
      echo "$name" >>"$artifacts/skipped"
      echo "desk $name: SKIPPED, the rig could not boot or set up the machine (${seconds} s):"
      tail -n 15 "$artifacts/$name.err" | sed 's/^/    /' ;;
    *)
      ran=$((ran + 1)); failed=$((failed + 1))
      echo "desk $name: FAILED with status $status: ${summary:-no summary} (${seconds} s)"
      grep -E '^FAIL ' "$artifacts/$name.out" | sed 's/^/    /'
      [ "$status" = 124 ] && echo "    (timed out)"
      echo "    --- stderr (tail):"; tail -n 20 "$artifacts/$name.err" | sed 's/^/    /' ;;
  esac
done
awk -v s="$total_start" -v e="$(date +%s.%N)" -v n="${#names[@]}" \
  'BEGIN { printf "desk rig: %d boots in %.1f s\n", n, e - s }'
[ "$failed" -eq 0 ] || exit 1
if [ "$ran" -eq 0 ]; then
  echo "desk tests SKIPPED: the rig could not boot a machine"
  exit 77
fi
exit 0
