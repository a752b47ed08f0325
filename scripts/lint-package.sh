#!/usr/bin/env bash
# Makes the Debian package from a build tree and checks it with lintian. Any error or warning
# fails, unless packaging/debian/lintian-overrides overrides it with a reason (a comment right
# above the override).
#   scripts/lint-package.sh <build dir>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: $0 <build dir>}" && pwd)

if ! command -v lintian >/dev/null; then
    echo "lintian is not installed (scripts/install-deps.sh installs it)" >&2
    exit 1
fi

overrides=$root/packaging/debian/lintian-overrides
if [[ -f $overrides ]]; then
    unexplained=$(awk '/^[[:space:]]*#/ { reason = 1; next }
                       /^[[:space:]]*$/ { reason = 0; next }
                       !reason { print }' "$overrides")
    if [[ -n $unexplained ]]; then
        echo "overrides without a reason in $overrides:" >&2
        echo "$unexplained" >&2
        exit 1
    fi
fi

out=$build/package-lint
rm -rf "$out"
(cd "$build" && cpack -G DEB -B "$out" >"$out.log" 2>&1) || {
    cat "$out.log"
    exit 1
}
deb=$(ls "$out"/*.deb)
echo "lintian $(lintian --version | awk '{print $2}') on $(basename "$deb")"
lintian --fail-on error,warning "$deb"
