#!/bin/bash
# tunewell against the unit on uhid, in the guest: as root it lists the unit and applies a file
# that a fresh `get` then finds in the unit; as a user without rights it says why it cannot open
# the unit and opens nothing.
#
#   tunewell_guest_test.sh TUNEWELL           as root
#   tunewell_guest_test.sh TUNEWELL refused   as a user the unit's node refuses
set -u
tunewell=$1
work=$(mktemp -d)

fail() {
    echo "FAIL: $*"
    exit 1
}

if [[ ${2:-} == refused ]]; then
    "$tunewell" list >"$work/out" 2>"$work/err"
    status=$?
    cat "$work/err"
    ((status == 3)) || fail "list ended with $status, not 3 (no unit)"
    [[ ! -s $work/out ]] || fail "list printed units: $(cat "$work/out")"
    grep -Eq '^tunewell: A Korvix unit was found at /dev/hidraw[0-9]+, but this user is not allowed to open it\.$' \
        "$work/err" || fail "no access message"
    # The command stands on a line of its own, so that copying it picks up nothing else.
    grep -Eq '^ +sudo install -m 644 packaging/70-quorvane-korvix\.rules /lib/udev/rules\.d/ && sudo udevadm control --reload && sudo udevadm trigger$' \
        "$work/err" || fail "the udev rule's command is not on a line of its own"
    exit 0
fi

"$tunewell" list >"$work/list" || fail "list failed"
cat "$work/list"
grep -qx '1  SN: 01A2  Version: 23  Build date: 2019/3/7' "$work/list" || fail "list printed something else"
"$tunewell" get "$work/before.xml" || fail "get failed"
old=$(sed -n 's#.*<MaxBrakeForce>\([0-9]*\)</MaxBrakeForce>.*#\1#p' "$work/before.xml")
[[ -n $old ]] || fail "get wrote no brake force"
new=$((old == 2500 ? 2400 : 2500))
sed -e "s#<MaxBrakeForce>$old</MaxBrakeForce>#<MaxBrakeForce>$new</MaxBrakeForce>#" \
    -e 's#<DeadZoneMin>[0-9]*</DeadZoneMin>#<DeadZoneMin>321</DeadZoneMin>#' "$work/before.xml" >"$work/gt.xml"
"$tunewell" apply --only brake.maximum-brake-force --store "$work/gt.xml" || fail "apply failed"
"$tunewell" get "$work/after.xml" || fail "get after apply failed"
# The brake force changed and nothing else: the dead zones were not among the --only items.
sed "s#<MaxBrakeForce>$old</MaxBrakeForce>#<MaxBrakeForce>$new</MaxBrakeForce>#" "$work/before.xml" |
    cmp -s - "$work/after.xml" || fail "the unit has $(diff "$work/before.xml" "$work/after.xml")"
echo "applied: $(grep MaxBrakeForce "$work/after.xml")"
