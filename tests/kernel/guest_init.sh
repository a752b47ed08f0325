#!/bin/sh
# The guest's first process (busybox): loads the modules, puts a writable overlay over the
# host's root shared read-only, and hands the guest over to the test session on it.
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
echo "tunewell-guest: init"

for module in $(cat /modules/order); do
    insmod "/modules/$module" || echo "tunewell-guest: insmod $module failed"
done

session=""
plan=""
udev=""
for word in $(cat /proc/cmdline); do
    case "$word" in
    tunewell.session=*) session=${word#*=} ;;
    tunewell.plan=*) plan=${word#*=} ;;
    tunewell.udev=*) udev=${word#*=} ;;
    esac
done

finish() {
    echo "tunewell-guest: suite status $1"
    poweroff -f
}

mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=512000,cache=loose host /lower || finish 90
mount -t tmpfs -o size=1024m tmpfs /upper || finish 91
mkdir -p /upper/data /upper/work
mount -t overlay overlay -o lowerdir=/lower,upperdir=/upper/data,workdir=/upper/work /root || finish 92
for fs in proc sys dev; do
    mount --move /$fs /root/$fs
done
echo "tunewell-guest: booted"
# The session becomes the first process, so that udev sees a real root rather than a chroot; it
# prints its status and powers the guest off itself.
exec switch_root /root /bin/bash "$session" "$plan" "$udev"
