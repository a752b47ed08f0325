#!/usr/bin/env bash
# Boots Debian's own kernel in qemu (TCG, no KVM needed), with the host's root shared read-only
# over virtio-9p under a writable overlay, and runs the guest tests listed in a plan file inside
# it: the tests meet a real kernel (uhid, hidraw, uinput, evdev) and a real udev.
#
#   guest_runner.sh CACHE_DIR PLAN_FILE
#
# CACHE_DIR keeps the downloaded packages, the unpacked kernel and the initramfs between runs.
# PLAN_FILE has one test a line: NAME USER TIMEOUT_SECONDS UNIT COMMAND..., where USER is the
# account it runs as (root or nobody) and UNIT a program that keeps a simulated unit plugged in
# meanwhile, or "-"; tests/kernel/CMakeLists.txt writes it (add_guest_test).
# Every step is bounded; anything that keeps the guest from running fails with a message.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cache=${1:?cache folder}
plan=${2:?plan file}
boot_bound=${TUNEWELL_GUEST_BOOT_SECONDS:-60}
suite_bound=${TUNEWELL_GUEST_SUITE_SECONDS:-300}
modules=(virtio_pci 9pnet_virtio 9p overlay hid-generic uhid evdev uinput)

fail() {
    echo "guest tests: $*" >&2
    exit 1
}

command -v qemu-system-x86_64 >/dev/null ||
    fail "qemu-system-x86_64 is missing; install the package qemu-system-x86 (scripts/install-deps.sh does)"
# grep reads the whole list: under pipefail, grep -q leaving early would fail busybox's write.
command -v busybox >/dev/null && busybox --list | grep -x insmod >/dev/null ||
    fail "a static busybox is missing; install the package busybox-static (scripts/install-deps.sh does)"
[[ -r $plan ]] || fail "no test plan at $plan"
plan=$(realpath "$plan")

mkdir -p "$cache"
cache=$(realpath "$cache")

# Debian's kernel and udev, fetched as packages and unpacked, never installed.
fetch() {
    local package=$1 target=$2
    if [[ ! -e $target/.unpacked ]]; then
        rm -rf "$target"
        mkdir -p "$target"
        (cd "$cache" && timeout 120 apt-get download -q "$package" >/dev/null 2>&1) ||
            fail "apt-get download $package failed (no network or no package lists: run apt-get update)"
        dpkg-deb -x "$cache/$(cd "$cache" && ls -t "${package}"_*.deb | head -1)" "$target"
        touch "$target/.unpacked"
    fi
}

kernel_package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ {print $2; exit}')
[[ -n $kernel_package ]] || fail "apt knows no linux-image-amd64; run apt-get update"
fetch "$kernel_package" "$cache/$kernel_package"
fetch udev "$cache/udev"
kernel_root=$cache/$kernel_package
kernel_version=${kernel_package#linux-image-}
kernel=$cache/vmlinux-$kernel_version
if [[ ! -e $kernel ]]; then
    python3 "$here/extract_vmlinux.py" "$kernel_root/boot/vmlinuz-$kernel_version" "$kernel.new" ||
        fail "could not unpack the kernel image"
    mv "$kernel.new" "$kernel"
fi

initramfs=$cache/initramfs-$kernel_version.cpio.gz
if [[ ! -e $initramfs || $here/guest_init.sh -nt $initramfs || $0 -nt $initramfs ]]; then
    staging=$(mktemp -d "$cache/initramfs.XXXXXX")
    mkdir -p "$staging"/{bin,dev,proc,sys,lower,upper,root,modules}
    cp "$(command -v busybox)" "$staging/bin/busybox"
    for applet in sh mount mkdir insmod cat echo poweroff switch_root; do
        ln -s busybox "$staging/bin/$applet"
    done
    python3 "$here/module_order.py" "$kernel_root/lib/modules/$kernel_version" "${modules[@]}" |
        while read -r module; do
            cp "$module" "$staging/modules/"
            basename "$module" >>"$staging/modules/order"
        done
    cp "$here/guest_init.sh" "$staging/init"
    chmod 755 "$staging/init"
    (cd "$staging" && find . | cpio -o -H newc --quiet | gzip -1) >"$initramfs.new"
    mv "$initramfs.new" "$initramfs"
    rm -rf "$staging"
fi

log=$(mktemp "$cache/console.XXXXXX")
trap 'rm -f "$log"' EXIT

now_ms() { echo $((${EPOCHREALTIME/./} / 1000)); }
started=$(now_ms)
# The session inside runs the plan; the console carries its output and the markers read below.
timeout --kill-after=5 "$suite_bound" qemu-system-x86_64 \
    -machine pc,accel=tcg -bios qboot.rom -cpu max -smp 2 -m 2048 \
    -nographic -no-reboot -monitor none -serial "file:$log" \
    -kernel "$kernel" -initrd "$initramfs" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1 tunewell.session=$here/guest_session.sh tunewell.plan=$plan tunewell.udev=$cache/udev" \
    -fsdev local,id=host,path=/,security_model=none,readonly=on,multidevs=remap \
    -device virtio-9p-pci,fsdev=host,mount_tag=host \
    </dev/null >"$log.qemu" 2>&1 &
qemu=$!

shown=0
show_new_output() {
    local lines
    lines=$(wc -l <"$log")
    if ((lines > shown)); then
        sed -n "$((shown + 1)),${lines}p" "$log" | tr -d '\r'
        shown=$lines
    fi
}

booted=""
ready=""
seconds() { echo "$(($1 / 1000)).$(($1 % 1000 / 100)) s"; }
while kill -0 "$qemu" 2>/dev/null; do
    show_new_output
    elapsed=$(($(now_ms) - started))
    if [[ -z $booted ]] && grep -q "^tunewell-guest: booted" "$log"; then
        booted=$elapsed
        echo "guest tests: the guest booted in $(seconds "$booted")"
    fi
    if [[ -z $ready ]] && grep -q "^tunewell-guest: ready" "$log"; then
        ready=$elapsed
        echo "guest tests: udev settled after $(seconds "$ready")"
    fi
    if [[ -z $booted ]] && ((elapsed > boot_bound * 1000)); then
        kill "$qemu" 2>/dev/null || true
        wait "$qemu" 2>/dev/null || true
        show_new_output
        cat "$log.qemu" >&2
        rm -f "$log.qemu"
        fail "the guest did not boot within $boot_bound s"
    fi
    sleep 0.5
done
wait "$qemu" && qemu_status=0 || qemu_status=$?
show_new_output
cat "$log.qemu" >&2
rm -f "$log.qemu"
elapsed=$(($(now_ms) - started))
echo "guest tests: the guest ran for $(seconds "$elapsed")"

((qemu_status != 124 && qemu_status != 137)) || fail "the suite did not end within $suite_bound s"
((qemu_status == 0)) || fail "qemu failed (exit status $qemu_status)"
status=$(tr -d '\r' <"$log" | sed -n 's/^tunewell-guest: suite status \([0-9]*\)$/\1/p' | tail -1)
[[ -n $status ]] || fail "the guest ended without a suite status"
((status == 0)) || fail "guest tests failed"
echo "guest tests: all passed"
