#!/bin/bash
# Runs a command in a fresh X session: Xvfb at 96 dpi with the openbox window
# manager, both ended afterwards. Usage: with_xvfb.sh COMMAND [ARGS...]
# ZENTROLUX_XVFB_DEPTH sets the screen depth (default 24).
set -u
for tool in Xvfb openbox; do
  command -v "$tool" >/dev/null || { echo "with_xvfb.sh: $tool is not installed" >&2; exit 1; }
done

# Xvfb picks a free display number and tells it through -displayfd.
exec {fdpipe}<> <(:)
Xvfb -displayfd "$fdpipe" -screen 0 1600x1200x"${ZENTROLUX_XVFB_DEPTH:-24}" -dpi 96 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r -t 20 -u "$fdpipe" number || { echo "with_xvfb.sh: Xvfb did not start" >&2; kill $xvfb; exit 1; }
export DISPLAY=":$number"
openbox >/dev/null 2>&1 &
wm=$!
cleanup() { kill $wm $xvfb 2>/dev/null; wait $wm $xvfb 2>/dev/null; }
trap cleanup EXIT
# The window manager is up once it has claimed the screen.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
"$@"
