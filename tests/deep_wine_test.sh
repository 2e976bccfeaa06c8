#!/bin/bash
# zentrolux-bench.exe --location under Wine writes the Linux bench's counts
# bit for bit, in doubles and in FloatExp numbers, its PNG and EXR files
# hold the Linux ones' pixels, counts and distances (a PNG in the distance
# colouring too), and its keyframes are the Linux ones.
# Usage: deep_wine_test.sh LINUX_BENCH WINDOWS_BENCH_EXE LOCATIONS_FOLDER EXR_DUMP
set -u
linux=$1
windows=$2
locations=$3
dump=$4
work=$(mktemp -d)
source "$(dirname "$0")/wine_server.sh"
trap 'release_wine_server; rm -rf "$work"' EXIT
fail() { echo "deep_wine_test: $*" >&2; exit 1; }
hold_wine_server "$work/wine-start" || fail "Wine did not start"
same() { tr -d '\r' | python3 -c '
import json, sys
j = json.loads(sys.stdin.read())
print(j["count_sum"], j["table_skipped"], j["orbit_length"], j["numbers"], j["precision_bits"])'; }

for view in 1e14:96 5e113:64 1e50:48 4e533:48 misiurewicz-i-1e1086:32 bulb-11380-2e152:32 bulb-22772-2e227:24; do
  name=${view%%:*}
  size=${view##*:}
  "$linux" --location "$locations/$name.toml" --size "$size" --json --counts "$work/linux" \
    | same >"$work/linux.json" || fail "$name: the Linux bench failed"
  wine "$windows" --location "$locations/$name.toml" --size "$size" --json \
    --counts "$work/windows" | same >"$work/windows.json" || fail "$name: the Windows bench failed"
  cmp -s "$work/linux" "$work/windows" || fail "$name: the counts differ"
  cmp -s "$work/linux.json" "$work/windows.json" ||
    fail "$name: $(cat "$work/linux.json") on Linux, $(cat "$work/windows.json") on Windows"
done
# The pictures: PNG rows inflated, EXR channels N, NF, DEX and DEY read by
# OpenEXR.
for side in linux windows; do
  if [ $side = linux ]; then run=("$linux"); else run=(wine "$windows"); fi
  "${run[@]}" --location "$locations/1e14.toml" --size 96 --png "$work/$side.png" \
    --exr "$work/$side.exr" >/dev/null || fail "the $side bench wrote no pictures"
  "${run[@]}" --location "$locations/5e113.toml" --size 96 --colour distance \
    --png "$work/$side-distance.png" >/dev/null || fail "the $side bench wrote no distance PNG"
  "$dump" "$work/$side.exr" "$work/$side.n" >/dev/null || fail "no EXR read from $side"
done
cmp -s "$work/linux.n" "$work/windows.n" || fail "the EXR values differ"
python3 - "$work/linux.png" "$work/windows.png" "$work/linux-distance.png" \
  "$work/windows-distance.png" <<'PY' || fail "the PNG pixels differ"
import struct, sys, zlib
def rows(path):
    data, at, idat = open(path, "rb").read(), 8, b""
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            idat += data[at + 8:at + 8 + size]
        at += 12 + size
    return zlib.decompress(idat)
assert rows(sys.argv[1]) == rows(sys.argv[2])
assert rows(sys.argv[3]) == rows(sys.argv[4])
PY
printf 'real = "0"\nimag = "0"\nzoom = "0.5"\niterations = 5\n' >"$work/low.toml"
wine "$windows" --location "$work/low.toml" >/dev/null 2>"$work/err"
status=$?
[ $status -eq 2 ] && grep -q "'zoom' must be" "$work/err" ||
  fail "a bad location is not refused: status $status, and it printed: $(tr -d '\r' <"$work/err")"
# Keyframes: the same files, keyframe 0 (for the reference) and 44 to 47.
"$linux" --location "$locations/1e14.toml" --keyframes "$work/keys-linux" --size 32 --first 44 \
  >/dev/null 2>&1 || fail "keyframes: the Linux bench failed"
wine "$windows" --location "$locations/1e14.toml" --keyframes "$work/keys-windows" --size 32 \
  --first 44 >/dev/null 2>"$work/err"
status=$?
[ $status -eq 0 ] ||
  fail "keyframes: the Windows bench failed with status $status: $(tr -d '\r' <"$work/err")"
[ "$(ls "$work/keys-windows" | wc -l)" -eq 25 ] && diff -r "$work/keys-linux" "$work/keys-windows" >/dev/null ||
  fail "the keyframes differ: $(ls "$work/keys-windows")"
wine "$windows" --video "$work/v.mp4" --keyframes "$work/keys-windows" >/dev/null 2>"$work/err"
status=$?
[ $status -eq 1 ] && grep -q "Linux only" "$work/err" ||
  fail "--video on Windows: status $status, and it printed: $(tr -d '\r' <"$work/err")"
echo "deep_wine_test: the same counts"
