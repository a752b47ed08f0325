#!/usr/bin/env bash
# The window answers --help and --version on the terminal without a display, whatever else the
# command line holds, and exits 0.
# Usage: window_terminal_options_test.sh QUORVANE_TUNEWELL
set -u
program=$1
status=0
# arguments | the first line printed
cases=(
    "--help|Usage: quorvane-tunewell [--help | --version]"
    "-h|Usage: quorvane-tunewell [--help | --version]"
    "--version|quorvane-tunewell 2.0"
    "--frob --version|quorvane-tunewell 2.0"
    "-platform xcb --help|Usage: quorvane-tunewell [--help | --version]"
)
for case in "${cases[@]}"; do
    arguments=${case%%|*}
    expected=${case#*|}
    # shellcheck disable=SC2086  # the arguments are words
    output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$program" $arguments 2>&1)
    code=$?
    if [[ $code -ne 0 || ${output%%$'\n'*} != "$expected" ]]; then
        echo "FAIL: quorvane-tunewell $arguments: exit $code, printed:"
        echo "$output"
        status=1
    fi
done
exit $status
