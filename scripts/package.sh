#!/usr/bin/env bash
# Builds the program for /usr and makes its Debian package in build-deb/; prints the file.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --program
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DTUNEWELL_BUILD_TESTS=OFF -DTUNEWELL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-deb -j "$(nproc)"
(cd build-deb && cpack -G DEB >/dev/null)
ls build-deb/*.deb
