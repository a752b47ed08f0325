#!/usr/bin/env bash
# Takes the README's pictures of the hotkey dialog and of the overlay's two looks: the program runs
# with a simulated unit on an X server of its own, with openbox as window manager, and xcompmgr
# for the composited look. Needs a built program (scripts/run.sh builds it).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs}
program=build/src/quorvane-tunewell
[[ -x $program ]] || { echo "build the program first: $program is missing" >&2; exit 1; }

tmp=$(mktemp -d)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

exec {displayfd}>"$tmp/display"
Xvfb -displayfd "$displayfd" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s $tmp/display ]] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$tmp/display")
openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done

# Starts the program with fresh preferences, and a runtime folder of its own so that it does not
# hand over to a copy already running on the desktop; `main` is its main window. Arguments are
# more environment variables.
start_program() {
    rm -rf "$tmp/config"
    mkdir -p -m 700 "$tmp/runtime"
    env XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime" TUNEWELL_SIMULATE=1 TUNEWELL_SIMULATE_HZ=30 \
        "$@" "$program" >/dev/null 2>&1 &
    program_pid=$!
    main=$(xdotool search --sync --onlyvisible --name 'Quorvane - Tunewell' | head -1)
    sleep 2
}

stop_program() {
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null || true
}

# Opens the overlay, photographs it active, then with the main window active.
overlay_looks() {
    local suffix=$1
    start_program
    xdotool mousemove --window "$main" 896 29 click 1  # "Show Overlay"
    xdotool search --sync --onlyvisible --name 'Quorvane Overlay' >/dev/null
    sleep 1
    import -window root -crop 1300x960+0+0 +repage "$out/overlay-active$suffix.png"
    xdotool mousemove --window "$main" 1100 600 click 1
    sleep 1
    import -window root -crop 1300x960+0+0 +repage "$out/overlay-inactive$suffix.png"
    stop_program
}

# The window's message for a unit the user may not open, as without the udev rule.
start_program TUNEWELL_SIMULATE_ACCESS=denied
import -frame -window "$main" "$out/access-denied.png"
stop_program

overlay_looks ""
xcompmgr >/dev/null 2>&1 &
pids+=($!)
sleep 1
overlay_looks "-composited"
rm -f "$out/overlay-active-composited.png"  # the active look is the same with a compositor

start_program
xdotool mousemove --window "$main" 1034 29 click 1  # "Controls and Overlay configuration"
dialog=$(xdotool search --sync --onlyvisible --name 'Controls and Overlay configuration' | head -1)
sleep 1
xdotool mousemove --window "$dialog" 394 60 click 1 key ctrl+F5  # decrease key of the first row
xdotool mousemove --window "$dialog" 573 60 click 1 key shift+F6
xdotool mousemove --window "$dialog" 722 98 click 1 key End BackSpace type 2.5
xdotool mousemove --window "$dialog" 394 88 click 1
sleep 0.5
import -frame -window "$dialog" "$out/hotkey-dialog.png"
stop_program
echo "saved in $out: access-denied.png hotkey-dialog.png overlay-active.png overlay-inactive.png overlay-inactive-composited.png"
