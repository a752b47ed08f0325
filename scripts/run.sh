#!/usr/bin/env bash
# Installs what the program needs, builds the window and tunewell, puts both on the user's PATH
# (links in ~/.local/bin, no root needed) and starts the window. Arguments go to the window.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --program
# A first configure leaves the tests out: their packages are scripts/test.sh's to install. A build
# folder configured before keeps its choice.
options=()
[[ -f build/CMakeCache.txt ]] || options=(-DTUNEWELL_BUILD_TESTS=OFF -DTUNEWELL_BUILD_BENCHMARKS=OFF)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build build --target quorvane-tunewell tunewell

bin=$HOME/.local/bin
mkdir -p "$bin"
for program in build/src/quorvane-tunewell build/cli/tunewell; do
    link=$bin/$(basename "$program")
    if [[ -e $link && ! -L $link ]]; then
        echo "$link is a file of its own and was left alone; this build's is $PWD/$program"
    else
        ln -sfn "$PWD/$program" "$link"
        echo "$link -> $PWD/$program"
    fi
done
case ":$PATH:" in
    *":$bin:"*) ;;
    *) echo "$bin is not on your PATH yet: log in again, or run  export PATH=\"$bin:\$PATH\"" ;;
esac

echo "Starting the window."
exec build/src/quorvane-tunewell "$@"
