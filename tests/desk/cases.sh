# The desk cases (run_desk.sh sources this file):
#   desk_case NAME [run-desk.sh OPTIONS...] -- SCRIPT
# SCRIPT is a file of this folder, run in the guest as root with lib.sh
# beside it; the package ($DEB) is installed first. It prints ok/FAIL lines
# and ends with "N passed, M failed".

# Two users: Alice at the seat, Bob lingering; replugs; fast user switching
# to a second seat session of Bob's and back; permission denied.
desk_case users --autologin alice --linger bob -t 240 -- users.sh

# Access that comes later: Alice's manager lingers and starts before her
# seat session; a reboot with the camera attached and Alice logging in.
desk_case linger --linger alice -t 180 -- linger.sh
