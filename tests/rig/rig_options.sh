# Shared by run_rig.sh and ../desk/run_desk.sh, sourced with the script's
# arguments: the options both take (--build DIR, --jobs N, --help, the names
# of cases) and where the kernel rig is. Sets root, build, jobs, only and
# rig; --help prints lines $help_lines of the script and exits.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/build"
jobs=""
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    -h|--help) sed -n "${help_lines}p" "$0"; exit 0 ;;
    *) only+=("$1"); shift ;;
  esac
done

# Beside the repository, or beside the main checkout when this is a git worktree.
rig="${VIVEDUZA_KERNEL_RIG:-$root/../shared/kernel-rig}"
if [ -z "${VIVEDUZA_KERNEL_RIG:-}" ] && [ ! -d "$rig" ]; then
  common="$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)"
  [ -n "$common" ] && [ -d "$(dirname "$common")/../shared/kernel-rig" ] &&
    rig="$(dirname "$common")/../shared/kernel-rig"
fi
# The rig loads modules with kmod's tools, which live in the sbin folders
# that a root shell started with an ordinary user's PATH does not search.
export PATH="$PATH:/usr/local/sbin:/usr/sbin:/sbin"
