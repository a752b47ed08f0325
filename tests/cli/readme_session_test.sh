#!/usr/bin/env bash
# The README's first `tunewell` session, typed as written: each "$ " line runs in one bash (so an
# export holds for the lines after it), and what it prints, standard error included, must be
# what the README shows.
# Usage: readme_session_test.sh README.md TUNEWELL_FOLDER
set -u
readme=$(realpath "$1")
export PATH="$(realpath "$2"):$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export XDG_RUNTIME_DIR=$work
unset TUNEWELL_SIMULATE TUNEWELL_SIMULATE_STATE TUNEWELL_SIMULATE_TRACE TUNEWELL_SIMULATE_ACCESS

awk '/^A session with one simulated unit/ { found = 1; next }
     found && /^```/ { if (++fences == 2) exit; next }
     found && fences == 1' "$readme" > expected
[ -s expected ] || { echo "FAIL: no session found in $readme"; exit 1; }

# Each line shows its prompt, then runs with the status of the line before, as typed.
status=0
{
    echo 'status=0'
    grep '^\$ ' expected | sed 's/^\$ //' | while IFS= read -r line; do
        printf 'printf "%%s\\n" %q\n(exit $status)\n%s\nstatus=$?\n' "\$ $line" "$line"
    done
} > session.sh
bash session.sh > actual 2>&1
if ! diff -u expected actual; then
    echo "FAIL: the session prints something else than the README shows"
    status=1
fi
exit $status
