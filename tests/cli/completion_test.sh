#!/usr/bin/env bash
# The bash completion as bash runs it: commands, options, --only items, unit serials and files.
# Usage: completion_test.sh BASH_COMPLETION COMPLETION_SCRIPT TUNEWELL_FOLDER
set -u
source "$1"
source "$2"
export PATH="$3:$PATH" TUNEWELL_SIMULATE=2
cd "$(mktemp -d)" && touch gt.xml update.bin notes.txt

failures=0
expect() {
    local want=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _tunewell 2>/dev/null
    local got="${COMPREPLY[*]}"
    if [[ $got != "$want" ]]; then
        echo "completing [$*]: expected [$want], got [$got]"
        failures=$((failures + 1))
    fi
}

expect "list get apply run watch firmware game auto step --help --version" tunewell ""
expect "add" tunewell game a
expect "gt.xml" tunewell game add 4242 ""
expect "clutch.exponential clutch.one-point-vertical clutch.one-point-horizontal" tunewell step clutch.
expect "up" tunewell step brake.exponential u
expect "01A2 01A3" tunewell get --unit ""
expect "brake.maximum-brake-force" tunewell apply --only brake.m
expect "clutch,throttle.adjusment" tunewell apply --only clutch,throttle.a
expect "--unit --only --store --help" tunewell apply --
expect "--unit --rate --wide --json --help" tunewell watch --
expect "gt.xml" tunewell run ""
expect "update.bin" tunewell firmware ""
exit $((failures > 0))
