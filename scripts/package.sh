#!/bin/bash
# Builds the release packages into build/packages:
#   zentrolux_VERSION_amd64.deb               for Debian 12
#   zentrolux-VERSION-windows-x64.zip          the two .exe files and how to run them
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)" --target zentrolux zentrolux-bench zentrolux_icon
scripts/build-windows.sh
mkdir -p build/packages
(cd build/release && cpack -G DEB -B "$PWD/../packages" >/dev/null)
(cd build/windows && cpack -G ZIP -B "$PWD/../packages" >/dev/null)
rm -rf build/packages/_CPack_Packages
ls -1 build/packages/*.deb build/packages/*.zip
