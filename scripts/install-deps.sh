#!/usr/bin/env bash
# Installs the Debian packages that are missing: with --program only those that building,
# running and packaging the program need (scripts/run.sh, scripts/package.sh), otherwise also
# those of the tests, fuzzing, benchmarks and the package's checks (scripts/test.sh).
set -euo pipefail

program_packages=(
    cmake ninja-build g++ pkg-config dpkg-dev
    qt6-base-dev qt6-multimedia-dev
    libudev-dev libx11-dev libxtst-dev libxfixes-dev liburing-dev
    fonts-liberation2  # Arial's widths, for the layout's fonts (Liberation Sans)
    file  # CPack's Debian package generator (scripts/package.sh) looks at the programs with it
)

test_packages=(
    clang-format
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth xdotool x11-utils x11-xkb-utils imagemagick fonts-dejavu-core openbox xcompmgr
    clang libclang-rt-14-dev
    appstream lintian
    bash-completion  # runs tunewell's completion in its test
    groff-base  # renders the manual pages at 80 columns in their test
    # A sound server of the switch sound test's own and its recorder; the program itself plays
    # through Qt Multimedia's PulseAudio client (libpulse0), which a PulseAudio or PipeWire desktop serves.
    pulseaudio pulseaudio-utils
    qemu-system-x86 busybox-static cpio python3  # the guest that runs the kernel tests
    dbus-daemon dbus-bin python3-dbus python3-gi  # the fake shortcut portal on a bus of its own
    # KDE Plasma's and GNOME's compositors under Wayland, headless, with XWayland and the desktop portals; Qt's
    # Wayland platform (so that the program must choose XWayland itself); a native Wayland window;
    # KWin's fake-input protocol for typing keys into it
    kwin-wayland mutter xwayland xdg-desktop-portal xdg-desktop-portal-kde qt6-wayland weston
    libwayland-dev plasma-wayland-protocols libcap2-bin fuse3
    # the window managers the overlay is tested under in game, each on a private session bus;
    # kwin without its usual decoration would give the overlay no title bar
    kwin-x11 kwin-style-breeze xfwm4 metacity
)

packages=("${program_packages[@]}")
case ${1:-} in
    --program) ;;
    "") packages+=("${test_packages[@]}") ;;
    *) echo "Usage: $0 [--program]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
