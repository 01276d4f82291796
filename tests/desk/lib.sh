# Shared by the desk cases; sourced in the guest (a booted Debian 12 with
# the package installed), as root. Each check prints "ok WHAT" or
# "FAIL WHAT: DETAIL"; finish prints "N passed, M failed".
passed=0
failed=0
ok() { echo "ok   $1"; passed=$((passed + 1)); }
bad() { echo "FAIL $1: $2"; failed=$((failed + 1)); }
# check WHAT COMMAND...: the command's status decides.
check() {
  local what=$1
  shift
  if "$@"; then ok "$what"; else bad "$what" "$*"; fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
note() { echo "     $*"; }

uid_of() { id -u "$1"; }
# The camera's capture node (/dev/videoN) of desk camera N.
capture_node() { desk-cam nodes "${1:-0}" | head -n 1; }
# A control's value as the driver holds it.
value() { v4l2-ctl -d "$(capture_node 0)" --get-ctrl "$1" 2>/dev/null | awk '{ print $2 }'; }
# wait_value CONTROL VALUE [SECONDS]: true once the driver holds VALUE.
wait_value() {
  local tries=$(( ${3:-10} * 10 ))
  while [ "$tries" -gt 0 ]; do
    [ "$(value "$1")" = "$2" ] && return 0
    sleep 0.1
    tries=$((tries - 1))
  done
  return 1
}
# The keeper's journal lines of USER (this boot unless given -b N).
keeper_lines() {
  local user=$1
  shift
  journalctl -q -o cat "$@" _UID="$(uid_of "$user")" _SYSTEMD_USER_UNIT=viveduza-property-keeper.service 2>/dev/null
}
# wait_line USER TEXT [SECONDS]: true once the keeper of USER said TEXT.
wait_line() {
  local tries=$(( ${3:-15} * 5 ))
  while [ "$tries" -gt 0 ]; do
    keeper_lines "$1" | grep -qF -- "$2" && return 0
    sleep 0.2
    tries=$((tries - 1))
  done
  return 1
}
said() { keeper_lines "$1" | grep -qF -- "$2"; }
not_said() { ! said "$@"; }
# True when USER's keeper, this boot, said it waited (left the camera alone,
# or could not open it) before it first applied anything.
waited_first() {
  keeper_lines "$1" -b | grep -e "left alone" -e "permission denied" -e "last settings applied" | head -n 1 |
    grep -qv "last settings applied"
}
no_failed_units() { [ -z "$(desk-as "$1" systemctl --user --failed --no-legend 2>&1)" ]; }
keeper_active() { [ "$(desk-as "$1" systemctl --user is-active viveduza-property-keeper.service)" = active ]; }
# The camera's device id, as the program names it.
device_id() { viveduza-ctl cameras | cut -c3- | awk -F'  ' -v node="$(capture_node 0)" '$1 == node { print $2 }'; }
# set_last USER KEY=VALUE...: USER's last settings of camera 0, written as the
# program writes them (for a user who cannot reach the camera now).
set_last() {
  local user=$1 id
  shift
  id=$(device_id)
  local folder="/home/$user/.config/Corvane/VIveduza Property/1.0"
  runuser -u "$user" -- mkdir -p "$folder"
  { printf '[%s]\n' "$id"; printf '%s\n' "$@"; } | runuser -u "$user" -- tee "$folder/LastSettings.ini" >/dev/null
}
dump_keepers() {
  local user
  for user in "$@"; do
    note "$user's keeper said:"
    keeper_lines "$user" | sed 's/^/       /'
  done
}
