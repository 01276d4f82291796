#!/bin/bash
# Access that comes later (run-desk.sh --linger alice): Alice's manager,
# and so her keeper, start at boot before she has a session on the seat. In
# the first boot she never logs in: her keeper leaves the camera alone and
# nothing fails. The machine reboots with the camera attached and Alice
# logged in on tty1: her keeper runs before her session, and applies her
# last settings once the session is the seat's and the node's access list
# lets her in.
set -u
. "$(dirname "$0")/lib.sh"

case "${DESK_BOOT:-1}" in
  1)
    desk-cam plug 0 --serial DESK-LINGER
    node=$(capture_node 0)
    sleep 2
    check "the camera starts alice's keeper without a session (lingering)" keeper_active alice
    check "nobody's session: alice's keeper leaves the camera alone" wait_line alice "$node: left alone"
    set_last alice brightness=25 saturation=90
    check "no failed user unit without access" no_failed_units alice
    dump_keepers alice
    # Reboot with the camera attached and Alice at the seat; the counts go on.
    echo "$passed $failed" >/var/tmp/desk-linger-counts
    desk-reboot --autologin alice
    ;;
  *)
    read -r passed failed </var/tmp/desk-linger-counts
    node=$(capture_node 0)
    if wait_value brightness 25 30 && wait_value saturation 90 5; then
      ok "alice's last settings applied once she could open the camera"
    else
      bad "alice's last settings applied once she could open the camera" \
        "brightness=$(value brightness) saturation=$(value saturation)"
    fi
    started=$(journalctl -q -o short-monotonic _UID="$(uid_of alice)" _SYSTEMD_USER_UNIT=viveduza-property-keeper.service -b \
      | grep -m1 "keeping the cameras" | sed 's/^\[ *\([0-9.]*\)\].*/\1/')
    session=$(journalctl -q -o short-monotonic -b _COMM=systemd-logind | grep -m1 "New session .* of user alice" \
      | sed 's/^\[ *\([0-9.]*\)\].*/\1/')
    note "keeper started at ${started:-?} s, alice's session at ${session:-?} s (monotonic)"
    check "the keeper started before alice's session" awk -v k="${started:-0}" -v s="${session:-0}" 'BEGIN { exit !(k > 0 && s > 0 && k < s) }'
    check "it waited instead of finishing, and said so before applying" waited_first alice
    check "the keeper says what it applied" wait_line alice "last settings applied: brightness=25, saturation=90" 5
    check "the keeper still runs" keeper_active alice
    check "no failed user unit" no_failed_units alice
    dump_keepers alice
    finish
    ;;
esac
