#!/bin/sh
# Every manual page renders cleanly at 80 columns: no troff warning ("cannot adjust line"), no
# line wider than the terminal, no line spread wide by justification, a SEE ALSO section, and the
# same date on every page. tunewell's page names every variable its program reads.
# Usage: man_page_test.sh MAN_FOLDER
set -u
folder=$1
status=0
fail() { echo "FAIL: $*"; status=1; }

dates=""
for page in "$folder"/*.[1-8]; do
    name=$(basename "$page")
    warnings=$(groff -ww -man -Tutf8 -rLL=80n "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$name: troff warns: $warnings"
    text=$(groff -man -Tascii -rLL=80n -P-cbou "$page" 2>/dev/null)
    wide=$(printf '%s\n' "$text" | awk 'length > 80')
    [ -z "$wide" ] || fail "$name: lines over 80 columns: $wide"
    # Beyond a paragraph's tag (its first word), words stand one blank apart (two after a full stop).
    spread=$(printf '%s\n' "$text" | sed '1d;$d' | sed 's/^ *//; s/^[^ ]* *//' | grep -E '[^ ]   +[^ ]')
    [ -z "$spread" ] || fail "$name: lines spread by justification: $spread"
    grep -q '^\.SH SEE ALSO' "$page" || fail "$name: no SEE ALSO section"
    dates="$dates $(sed -n '1s/^\.TH [^ ]* [0-9] \([^ ]*\) .*/\1/p' "$page")"
done
[ "$(printf '%s\n' $dates | sort -u | wc -l)" -eq 1 ] || fail "the pages date themselves differently:$dates"
for variable in TUNEWELL_SIMULATE TUNEWELL_SIMULATE_TRACE TUNEWELL_SIMULATE_STATE TUNEWELL_SIMULATE_ACCESS; do
    grep -q "^\.B $variable\b" "$folder/tunewell.1" || fail "tunewell.1 does not mention $variable"
done
exit $status
