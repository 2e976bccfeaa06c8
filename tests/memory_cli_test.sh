#!/bin/bash
# The memory check as a user meets it: a huge cap whose orbit stops early
# renders; an orbit that passes the memory there is stops the render with
# one line and status 2, nothing written; --describe gives both bounds.
# ZENTROLUX_AVAILABLE_MEMORY lowers the memory the program takes as
# available, so that the stop is a real render's, on any machine.
# Usage: memory_cli_test.sh BENCH LOCATIONS_FOLDER
set -u
bench=$1
locations=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Kalles Fraktaler's 1e52 file with its cap raised to 60,000,000: about
# 29.9 GB in the worst case, but its orbit stops at a return after 11,592
# iterations. And the centre 0 at zoom 1, whose orbit stays at 0 to the
# cap of 10,000,000: 4.9 GB.
sed 's/^Iterations: .*/Iterations: 60000000/' "$locations/other-tools/kf-fu-e52.kfr" >"$work/high-cap.kfr"
printf 'real = "0"\nimag = "0"\nzoom = "1"\niterations = 10000000\n' >"$work/long-orbit.toml"
hundred_mb=100000000

# The high cap renders in 1 GB, and its JSON line says why.
ZENTROLUX_AVAILABLE_MEMORY=1000000000 "$bench" --location "$work/high-cap.kfr" --size 32 \
  --counts "$work/high.counts" --json >"$work/high.json" 2>"$work/err" ||
  fail "the high cap: $(cat "$work/err")"
[ -s "$work/high.counts" ] || fail "the high cap wrote no counts"
python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
assert d["orbit_ends_at_return"] and d["orbit_length"] == 11592, d' "$work/high.json" ||
  fail "the high cap's line: $(cat "$work/high.json")"

# The long orbit passes 100 MB part way, whichever run renders it: one
# line that names the need, status 2, and no file, whole or partial, left.
while IFS='|' read -r words mention; do
  rm -rf "${work:?}"/out.* "$work/frames"
  # shellcheck disable=SC2086
  ZENTROLUX_AVAILABLE_MEMORY=$hundred_mb "$bench" --location "$work/long-orbit.toml" --size 16 \
    $words >"$work/stdout" 2>"$work/err"
  status=$?
  [ "$status" -eq 2 ] || fail "'$words' exits $status, not 2: $(cat "$work/err")"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "'$words': not one line: $(cat "$work/err")"
  grep -q -- "$mention" "$work/err" || fail "'$words': '$(cat "$work/err")' does not say '$mention'"
  [ -z "$(ls "$work" | grep '^out\.')" ] || fail "'$words' left $(ls "$work" | grep '^out\.')"
  [ -z "$(ls -A "$work/frames" 2>/dev/null)" ] || fail "'$words' left $(ls "$work/frames")"
done <<CASES
--counts $work/out.counts --png $work/out.png --save-location $work/out.toml|needs more than 100.0 MB of memory (its reference orbit went on past 66046 iterations
--zoom-steps 1 --counts $work/out.counts|needs more than 100.0 MB
--keyframes $work/frames|needs more than 100.0 MB
CASES

# Refused before any work where what it surely needs does not fit, and
# where the variable is no number of bytes.
while IFS='|' read -r limit mention; do
  rm -rf "${work:?}"/out.* "$work/frames"
  for words in "--counts $work/out.counts" "--zoom-steps 1 --counts $work/out.counts" \
    "--keyframes $work/frames"; do
    # shellcheck disable=SC2086
    ZENTROLUX_AVAILABLE_MEMORY=$limit "$bench" --location "$work/long-orbit.toml" --size 16 \
      $words >/dev/null 2>"$work/err"
    status=$?
    [ "$status" -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q -- "$mention" "$work/err" ||
      fail "'$limit' '$words': status $status, '$(cat "$work/err")'"
    [ ! -e "$work/out.counts" ] && [ ! -e "$work/frames" ] || fail "'$limit' '$words' wrote"
  done
done <<CASES
20000000|needs at least 99.2 MB of memory (16 x 16 pixels
1e9|ZENTROLUX_AVAILABLE_MEMORY must be a whole number of bytes from 1, not '1e9'
0|ZENTROLUX_AVAILABLE_MEMORY must be a whole number
CASES

# Each sample a pixel takes a pixel's bytes: a picture that fits at one
# sample is refused at 64 before any work, for renders and keyframes.
for words in "--png $work/out.png" "--keyframes $work/frames"; do
  rm -rf "${work:?}"/out.* "$work/frames"
  # shellcheck disable=SC2086
  ZENTROLUX_AVAILABLE_MEMORY=300000000 "$bench" --location "$locations/1e14.toml" --size 1024 \
    --samples 64 $words >/dev/null 2>"$work/err"
  status=$?
  [ "$status" -eq 2 ] && grep -q "pixels of 64 samples" "$work/err" ||
    fail "--samples 64 '$words': status $status, '$(cat "$work/err")'"
  [ ! -e "$work/out.png" ] && [ ! -e "$work/frames" ] || fail "--samples 64 '$words' wrote"
done

# The count of keyframes renders nothing: it needs no memory.
count=$(ZENTROLUX_AVAILABLE_MEMORY=1000 "$bench" --location "$work/long-orbit.toml" --keyframe-count \
  2>"$work/err") || fail "--keyframe-count: $(cat "$work/err")"
[ "$count" = 1 ] || fail "--keyframe-count says '$count'"

# --describe: what a render surely needs, and the worst case of its cap
# (490 bytes an iteration, and up to 856 more for the second-order runs,
# 512 MiB of them at most, and 168 for the third-order ones, 192 MiB at
# most), whatever memory there is.
for file in high-cap.kfr long-orbit.toml; do
  ZENTROLUX_AVAILABLE_MEMORY=1000 "$bench" --location "$work/$file" --describe --json >"$work/d.json" ||
    fail "--describe $file"
  python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
least, most, cap = d["memory_bytes_at_least"], d["memory_bytes_at_most"], d["iterations"]
def orbit(n): return n * 490 + min(n * 1024, 704 << 20)
assert orbit(65536) < least < orbit(65536) + 20e6, least
assert orbit(cap) < most < orbit(cap) + 20e6, most' "$work/d.json" ||
    fail "--describe $file: $(cut -c1-300 "$work/d.json")"
done
echo "memory check: all good"
