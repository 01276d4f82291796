#!/bin/bash
# Two users on one machine (run-desk.sh --autologin alice --linger bob):
# Alice's session is the seat's, Bob (in group video) lingers. Both user
# managers run a keeper; only the seat user's applies, over several replugs.
# Then fast user switching: a second seat session for Bob on tty2, made
# active with loginctl, gets Bob's settings; back to Alice, hers. A user
# whose access went with the seat is told "permission denied" with the node.
# No failed user unit is left behind.
set -u
. "$(dirname "$0")/lib.sh"

# The package came after the logins: plugging the camera in starts the
# keepers (the udev rule), in the seat user's manager and the lingering one.
desk-cam plug 0 --serial DESK-USERS
node=$(capture_node 0)
sleep 2
check "the camera starts alice's keeper" keeper_active alice
check "the camera starts bob's keeper (lingering)" keeper_active bob
note "camera at $node, id $(device_id)"
check "alice's keeper takes the camera" wait_line alice "($node): nothing was set for it yet"
check "bob's keeper leaves it alone" wait_line bob "($node): left alone"

# Alice sets hers with the command line; Bob's were set earlier elsewhere.
check "alice sets brightness" desk-as alice viveduza-ctl set brightness 40
check "alice sets contrast" desk-as alice viveduza-ctl set contrast 20
set_last bob brightness=-30 contrast=60
sleep 1.5
check "alice's own writes are not taken for another program's" not_said alice "another program"

for round in 1 2 3; do
  desk-cam replug 0
  node=$(capture_node 0)
  if wait_value brightness 40 10 && wait_value contrast 20 5; then
    ok "replug $round: alice's settings, not bob's"
  else
    bad "replug $round: alice's settings, not bob's" "brightness=$(value brightness) contrast=$(value contrast)"
  fi
  sleep 1
  # Nobody else wrote meanwhile: the device's request log shows it.
  check "replug $round: the camera still holds alice's a moment later" \
    test "$(value brightness),$(value contrast)" = "40,20"
done
check "alice's keeper says what it applied" wait_line alice "last settings applied: brightness=40, contrast=20"
check "bob's keeper never applied anything" not_said bob "applied"

# Fast user switching: Bob's own seat session on tty2, then made active.
mkdir -p /etc/systemd/system/getty@tty2.service.d
printf '[Service]\nExecStart=\nExecStart=-/sbin/agetty --autologin bob --noclear %%I $TERM\n' \
  >/etc/systemd/system/getty@tty2.service.d/autologin.conf
systemctl daemon-reload
systemctl start getty@tty2.service
for _ in $(seq 50); do
  bobs=$(loginctl list-sessions --no-legend | awk '$3 == "bob" && $4 == "seat0" { print $1 }')
  [ -n "$bobs" ] && break
  sleep 0.2
done
alices=$(loginctl list-sessions --no-legend | awk '$3 == "alice" && $4 == "seat0" { print $1 }')
check "bob has a session on seat0 ($bobs)" test -n "$bobs"
loginctl activate "$bobs"
check "bob's session is the seat's" test "$(loginctl show-seat seat0 -p ActiveSession --value)" = "$bobs"
if wait_value brightness -30 15 && wait_value contrast 60 5; then
  ok "switched to bob: bob's settings applied"
else
  bad "switched to bob: bob's settings applied" "brightness=$(value brightness) contrast=$(value contrast)"
fi
check "alice's keeper lets go" wait_line alice "left alone, the session active on its seat is not this user's"
out=$(desk-as alice viveduza-ctl --camera "$node" restore 2>&1)
status=$?
check "alice, no longer let in, is told permission denied with the node (status 7)" \
  test "$status" = 7 -a -n "$(echo "$out" | grep -F "$node: permission denied")"
note "alice's restore said: $out"
loginctl activate "$alices"
if wait_value brightness 40 15 && wait_value contrast 20 5; then
  ok "switched back to alice: alice's settings applied"
else
  bad "switched back to alice: alice's settings applied" "brightness=$(value brightness) contrast=$(value contrast)"
fi

check "no failed user unit for alice" no_failed_units alice
check "no failed user unit for bob" no_failed_units bob
dump_keepers alice bob
finish
