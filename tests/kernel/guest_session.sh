#!/bin/bash
# The guest's first process, on the overlay over the host's root: starts udev from the unpacked
# package with the project's rule installed, runs every test of the plan, each bounded, prints
# the suite's status and powers the guest off.
#
#   guest_session.sh PLAN_FILE UDEV_FOLDER
set -uo pipefail
plan=$1
udev=$2
repo=$(cd "$(dirname "$0")/../.." && pwd)
export PATH=/usr/sbin:/usr/bin:/sbin:/bin

finish() {
    echo "tunewell-guest: suite status $1"
    echo o >/proc/sysrq-trigger
    while :; do :; done  # until the power-off, which takes the shared root (and every program) away
}
[[ -r $plan ]] || { echo "tunewell-guest: no plan at $plan"; finish 2; }

mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm

# udev as the package would install it, and the unit's rule where the project's package puts it.
tar -C "$udev" --exclude=./.unpacked -cf - . | tar -C / -xf - --keep-directory-symlink
install -m 644 "$repo/packaging/70-quorvane-korvix.rules" /lib/udev/rules.d/
/lib/systemd/systemd-udevd --daemon --resolve-names=never
# Only what the tests meet: the devices they make themselves udev handles as they come.
udevadm trigger --action=add --subsystem-match=input --subsystem-match=hid --subsystem-match=hidraw \
    --subsystem-match=misc
udevadm settle --timeout=20 || echo "tunewell-guest: udev did not settle"

echo "tunewell-guest: ready"
failed=0
while read -r name user bound unit command; do
    [[ -z $name || $name == \#* ]] && continue
    unit_pid=""
    if [[ $unit != - ]]; then
        # The unit stays plugged in, by root, for the length of the test.
        "$unit" >/tmp/unit.log 2>&1 &
        unit_pid=$!
        for _ in $(seq 100); do
            grep -q "plugged in" /tmp/unit.log && break
            sleep 0.1
        done
        udevadm settle --timeout=10
    fi
    as=()
    if [[ $user != root ]]; then
        as=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups)
    fi
    echo "tunewell-guest: running $name (as $user, at most $bound s)"
    start=$(date +%s%N)
    env -i PATH="$PATH" HOME=/tmp XDG_RUNTIME_DIR=/tmp QT_QPA_PLATFORM=offscreen \
        timeout --kill-after=5 "$bound" "${as[@]}" bash -c "$command" </dev/null 2>&1
    status=$?
    if [[ -n $unit_pid ]]; then
        kill "$unit_pid"
        wait "$unit_pid" || echo "tunewell-guest: the simulated unit of $name failed: $(cat /tmp/unit.log)"
    fi
    took=$((($(date +%s%N) - start) / 1000000))
    if ((status == 0)); then
        echo "tunewell-guest: $name passed in $((took / 1000)).$((took % 1000 / 100)) s"
    else
        failed=$((failed + 1))
        ((status == 124 || status == 137)) && echo "tunewell-guest: $name did not end within $bound s"
        echo "tunewell-guest: $name FAILED (exit status $status) in $((took / 1000)).$((took % 1000 / 100)) s"
    fi
done <"$plan"
echo "tunewell-guest: $failed failed"
finish $((failed > 0))
