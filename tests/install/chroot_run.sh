#!/usr/bin/env bash
# Runs one command inside a Debian root made by debootstrap, in mount and
# PID namespaces of its own. The root is an overlay: the cached base stays
# as debootstrap left it and every change lands in CHANGES, which later
# calls see again. /proc, /dev, the X socket folder and any --bind folders
# are mounted for this command only, so nothing stays mounted however it
# ends, and a process of the machine is never seen from inside.
#
# Usage: chroot_run.sh --base DIR --changes DIR [--bind HOST:INSIDE[:ro]]...
#                      -- COMMAND [ARGS...]
# The command runs with the caller's environment as a child of a shell that
# is the namespace's first process; its exit status is returned. SIGKILL
# to this script's process (unshare holds SIGTERM back while its child
# runs) ends every process inside.
set -euo pipefail

base=""
changes=""
binds=()
while [ $# -gt 0 ]; do
  case "$1" in
    --base) base="$2"; shift 2 ;;
    --changes) changes="$2"; shift 2 ;;
    --bind) binds+=("$2"); shift 2 ;;
    --inner) shift; break ;;
    --) shift; break ;;
    *) echo "chroot_run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

if [ "${CHROOT_RUN_INNER:-}" != 1 ]; then
  [ -n "$base" ] && [ -d "$base" ] || { echo "chroot_run.sh: --base names no folder" >&2; exit 2; }
  [ -n "$changes" ] || { echo "chroot_run.sh: --changes is missing" >&2; exit 2; }
  [ $# -gt 0 ] || { echo "chroot_run.sh: no command given" >&2; exit 2; }
  mkdir -p "$changes/upper" "$changes/work" "$changes/root"
  bind_args=()
  for b in "${binds[@]}"; do bind_args+=(--bind "$b"); done
  # --kill-child: the namespace's first process dies with this script, and
  # the kernel then ends everything else inside.
  CHROOT_RUN_INNER=1 exec unshare --mount --propagation private --pid --fork \
    --kill-child=SIGKILL "$BASH" "$0" --base "$base" --changes "$changes" "${bind_args[@]}" --inner "$@"
fi
unset CHROOT_RUN_INNER

root="$changes/root"
mount -t overlay overlay \
  -o "lowerdir=$base,upperdir=$changes/upper,workdir=$changes/work" "$root"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
# The X server's socket; on Linux clients also find its abstract socket.
if [ -d /tmp/.X11-unix ]; then
  mkdir -p "$root/tmp/.X11-unix"
  mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
fi
for b in "${binds[@]}"; do
  IFS=: read -r from inside mode <<<"$b"
  mkdir -p "$root$inside"
  mount --bind "$from" "$root$inside"
  [ "${mode:-}" = ro ] && mount -o remount,bind,ro "$root$inside"
done
# Name resolution for apt inside, from the machine's own settings.
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

exec chroot "$root" /bin/sh -c '"$@" & wait $!' sh "$@"
