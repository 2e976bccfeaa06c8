#!/bin/bash
# Builds and starts the program. Without a display it says how to run it
# under Xvfb, or how to run the headless benchmark instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)" --target zentrolux zentrolux-bench

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  cat >&2 <<'TEXT'
There is no display here (DISPLAY is not set), so the window cannot open.
Run the program in a virtual X display:
  xvfb-run -s "-screen 0 1600x1200x24" build/release/zentrolux
or run the headless benchmark of the same engine:
  build/release/zentrolux-bench --renders 20
TEXT
  exit 1
fi
exec build/release/zentrolux "$@"
