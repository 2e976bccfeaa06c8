#!/bin/bash
# zentrolux-bench with the location files other deep-zoom tools write:
# --describe on every one, the ones it cannot draw refused with one line and
# status 2, the same view from a .kfr, a Fraktaler 3 file and the flat TOML
# rendered to the same counts, and --save-location read back to them.
# Usage: location_files_cli_test.sh BENCH LOCATIONS_FOLDER
set -u
bench=$1
locations=$2
others="$locations/other-tools"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# --describe: one JSON line, nothing rendered, for every file; the fields
# say what was read. name|format|zoom|iterations|rotation|mirrored|drawable
while IFS='|' read -r name format zoom cap rotation mirrored drawable; do
  "$bench" --location "$others/$name" --describe --json >"$work/out" 2>"$work/err" ||
    fail "--describe $name: $(cat "$work/err")"
  [ "$(wc -l <"$work/out")" -eq 1 ] && [ ! -s "$work/err" ] || fail "--describe $name: not one line"
  python3 - "$work/out" "$format" "$zoom" "$cap" "$rotation" "$mirrored" "$drawable" <<'PY' ||
import json, sys
d = json.load(open(sys.argv[1]))
format, zoom, cap, rotation, mirrored, drawable = sys.argv[2:]
assert d["format"] == format, d["format"]
assert d["zoom"] == zoom, d["zoom"]
assert d["iterations"] == int(cap), d["iterations"]
assert d["rotation"] == float(rotation), d["rotation"]
assert str(d["mirrored"]).lower() == mirrored and str(d["drawable"]).lower() == drawable
assert d["real_digits"] > 0 and d["precision_bits"] > 0
assert 0 < d["memory_bytes_at_least"] <= d["memory_bytes_at_most"]
assert d["drawable"] == (d["refusal"] == "")
PY
    fail "--describe $name: $(cut -c1-300 "$work/out")"
done <<CASES
kf-e1000-minimal.kfr|kfr|1.00000000000E1000|32000|0|true|true
kf-floral-mb-sci-notation-e83.kfr|kfr|9.71334E83|12000|0|true|true
kf-fu-e52.kfr|kfr|2.3680000000000017E52|500000|0|true|true
kf-k000f-e205.kfr|kfr|1.0032913020226497E205|500900|0|true|true
kf-supermb-e307.kfr|kfr|1.12356E307|500000|0|true|true
kf-perp-burning-ship-koch-e22.kfr|kfr|1.00000000000E22|6210|0|true|false
f3-icon.toml|fraktaler-3|1.1e0|4096|0|false|true
f3-1e14.f3.toml|fraktaler-3|1.0000000e14|4036|0|false|true
f3-5e113.f3.toml|fraktaler-3|4.9999652e113|35494|0|false|true
rff-dinosaur-fossils-lowercase-e201.toml|toml|2.90e201|5000000|0|false|true
rff-opus-0.95e943.toml|rust-fractal|9.490500000000000000000000e+942|400000|-10|false|true
rff-e52465.toml|toml|1.02989819490E52465|2877022|0|false|true
CASES

# The deep file's centre: every digit, its reference's precision and memory.
"$bench" --location "$others/rff-e52465.toml" --describe --json --all-digits | python3 -c '
import json, sys
d = json.load(sys.stdin)
assert d["real_digits"] == 60027 and d["imag_digits"] == 60027, d["real_digits"]
assert 174000 < d["precision_bits"] < 175000, d["precision_bits"]
assert 2.0e9 < d["memory_bytes_at_most"] < 2.3e9, d["memory_bytes_at_most"]' || fail "--describe of the 1e52465 file"

# What it cannot draw: status 2, one line that says why, nothing written.
while IFS='|' read -r name mention; do
  "$bench" --location "$others/$name" --size 16 --counts "$work/out.counts" >/dev/null 2>"$work/err"
  status=$?
  [ "$status" -eq 2 ] || fail "$name exits $status, not 2"
  [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q -- "$mention" "$work/err" ||
    fail "$name: '$(cat "$work/err")' does not say '$mention'"
  [ ! -e "$work/out.counts" ] || fail "$name left its counts"
done <<CASES
kf-perp-burning-ship-koch-e22.kfr|FractalType 7 is not the Mandelbrot set
CASES

# The stretched and the turned samples render, --describe gives their map,
# and the views they save (--save-location, .toml and .kfr) read back to
# the same map. name|rotate|stretch (log2)|stretch angle
while IFS='|' read -r name rotate stretch angle; do
  for saved in "" toml kfr; do
    file="$others/$name"
    if [ -n "$saved" ]; then
      "$bench" --location "$others/$name" --size 16 --save-location "$work/saved.$saved" \
        >/dev/null 2>"$work/err" || fail "$name: --save-location .$saved: $(cat "$work/err")"
      file="$work/saved.$saved"
    else
      "$bench" --location "$file" --size 16 --counts "$work/out.counts" >/dev/null 2>"$work/err" ||
        fail "$name does not render: $(cat "$work/err")"
      [ "$(stat -c %s "$work/out.counts")" -eq 1024 ] || fail "$name: no counts"
    fi
    "$bench" --location "$file" --describe --json >"$work/out" || fail "--describe $file"
    python3 - "$work/out" "$rotate" "$stretch" "$angle" <<'PY' || fail "$name ($saved): $(cat "$work/out")"
import json, math, sys
v = json.load(open(sys.argv[1]))["view"]
rotate, stretch, angle = map(float, sys.argv[2:])
assert abs(v["rotate_degrees"] - rotate) < 1e-9 and abs(v["stretch_amount"] - stretch) < 1e-9
t, a, f = math.radians(rotate), math.radians(angle), 2 ** stretch
ca, sa = math.cos(a), math.sin(a)
k = [f * ca * ca + sa * sa / f, (f - 1 / f) * ca * sa, (f - 1 / f) * ca * sa, f * sa * sa + ca * ca / f]
c, s = math.cos(t), math.sin(t)
want = [c * k[0] - s * k[2], c * k[1] - s * k[3], s * k[0] + c * k[2], s * k[1] + c * k[3]]
assert all(abs(x - y) < 1e-9 for x, y in zip(v["map"], want)), (v["map"], want)
PY
  done
done <<CASES
kf-k000f-e205.kfr|0|$(python3 -c 'import math; print(0.5 * math.log2(360 / 383.431952662721926))')|0
rff-opus-0.95e943.toml|-10|0|0
CASES
# Files that do not read: status 2 and one line that names the key as the
# file's own format does and says what a file of it holds.
printf 'Re: 0\nIm: 0\nZoom: x\nIterations: 5\n' >"$work/bad.kfr"
printf 'Re: 0\nIm: 0\nZoom: 0.5\nIterations: 5\n' >"$work/shallow.kfr"
printf 'Re: 0\nIm: 0\nIterations: 5\n' >"$work/no-zoom.kfr"
printf 'Re: 0\r\nIm: 0\r\nZoom: 1\r\n' >"$work/no-cap.kfr"
printf '\xef\xbb\xbf \r\n\n' >"$work/empty.kfr"
printf 'location.real = "0"\nlocation.zoom = "0.5"\n' >"$work/shallow-f3.toml"
printf 'bailout.iterations = 0\n' >"$work/no-cap-f3.toml"
printf 'real = "0"\nzoom = "1"\niterations = 5\n' >"$work/no-imag.toml"
printf 'imag = "0"\nzoom = "1"\niterations = 5\nimage_height = 10\n' >"$work/no-real-rust.toml"
mkdir "$work/folder.kfr"
while IFS='|' read -r file mention; do
  "$bench" --location "$file" --describe >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 2 ] && [ ! -s "$work/out" ] || fail "$file exits $status, not 2"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$file: not one line: $(cat "$work/err")"
  grep -qF -- "$mention" "$work/err" || fail "$file: '$(cat "$work/err")' does not say '$mention'"
done <<CASES
$locations/missing.kfr|--location $locations/missing.kfr: cannot read: No such file
$work/folder.kfr|is a folder, not a location file: name a .kfr or .toml file
$work/empty.kfr|the file is empty: a location file holds a centre, a zoom and a cap (a .kfr's Re, Im, Zoom and Iterations
$work/bad.kfr|line 3: 'Zoom' is not a decimal number: 'x'
$work/shallow.kfr|'Zoom' must be from 1 up, not '0.5'
$work/no-zoom.kfr|the .kfr has no 'Zoom:' line (a .kfr names Re, Im, Zoom and Iterations
$work/no-cap.kfr|the .kfr has no 'Iterations:' line
$work/shallow-f3.toml|'location.zoom' must be from 1 up
$work/no-cap-f3.toml|'bailout.iterations' must be
$work/no-imag.toml|the location has no 'imag' (a flat TOML location needs real, imag, zoom and iterations
$work/no-real-rust.toml|the location has no 'real'
CASES
"$bench" --describe >/dev/null 2>"$work/err"
[ $? -eq 2 ] && grep -q -- "--describe needs --location" "$work/err" || fail "--describe alone"
"$bench" --location "$locations/1e14.kfr" --all-digits >/dev/null 2>"$work/err"
[ $? -eq 2 ] && grep -q -- "--all-digits needs --describe" "$work/err" || fail "--all-digits alone"

# --describe for people: a few short lines, the centre cut to 40 digits
# with how many there are, a .kfr's centre as the file gives it and the
# mirrored picture said in words; --json the same, cut too unless
# --all-digits.
"$bench" --location "$others/rff-e52465.toml" --describe >"$work/out" || fail "--describe 1e52465"
[ "$(wc -l <"$work/out")" -le 12 ] && [ "$(wc -c <"$work/out")" -le 1000 ] ||
  fail "--describe is long: $(wc -c <"$work/out") characters"
for line in "format: flat TOML" "centre: real -1.999999999999999999999999999999999999999…E+00 (60027 digits)" \
  "zoom: 1.03e52465 (1.02989819490E52465)" "cap: 2877022 iterations a pixel" \
  "mirrored: no" "drawable: yes" "precision: 174" "memory: at least "; do
  grep -qF -- "$line" "$work/out" || fail "--describe lacks '$line': $(cat "$work/out")"
done
"$bench" --location "$locations/1e14-imag-down.kfr" --describe >"$work/out" || fail "--describe kfr"
im=$(sed -n 's/^Im: \([0-9.]\{20\}\).*/\1/p' "$locations/1e14-imag-down.kfr")
grep -q "^format: Kalles Fraktaler .kfr" "$work/out" && grep -qF "        Im $im" "$work/out" &&
  grep -qF "mirrored: yes, the file's imaginary axis points down (it has no ImagPointsUp: 1): rendered at the conjugate centre, Im -$im" "$work/out" ||
  fail "--describe of a .kfr, its Im $im: $(cat "$work/out")"
"$bench" --location "$locations/1e14.kfr" --describe | grep -q "^mirrored: no" || fail "an upright .kfr"
"$bench" --location "$locations/1e14-imag-down.kfr" --describe --json >"$work/cut.json" &&
  "$bench" --location "$locations/1e14-imag-down.kfr" --describe --json --all-digits >"$work/all.json" ||
  fail "--describe --json"
python3 - "$work/cut.json" "$work/all.json" "$locations/1e14-imag-down.kfr" <<'PY' || fail "--describe --json: $(cat "$work/cut.json")"
import json, sys
cut, full = (json.load(open(p)) for p in sys.argv[1:3])
keys = dict(l.split(": ", 1) for l in open(sys.argv[3]).read().splitlines() if ": " in l)
assert full["real"] == keys["Re"] and full["imag"] == keys["Im"], full
assert full["rendered_imag"] == "-" + keys["Im"] and full["mirrored"] and not full["digits_cut"]
assert cut["digits_cut"] and cut["real_digits"] == full["real_digits"] > 40
assert keys["Re"].startswith(cut["real"]) and sum(c.isdigit() for c in cut["real"]) == 40, cut
assert "-" + cut["imag"] == cut["rendered_imag"]
PY

# The public 1e14 centre from four files: the same counts. The .kfr with
# its imaginary axis down holds the conjugate centre, as Kalles Fraktaler
# shows this picture.
"$bench" --location "$locations/1e14.toml" --size 32 --counts "$work/flat.counts" >/dev/null ||
  fail "the flat 1e14"
for file in "$locations/1e14.kfr" "$locations/1e14-imag-down.kfr" "$others/f3-1e14.f3.toml"; do
  "$bench" --location "$file" --size 32 --counts "$work/other.counts" >/dev/null || fail "$file"
  cmp -s "$work/flat.counts" "$work/other.counts" || fail "$file renders other counts"
done
# Kalles Fraktaler's own orientation at the same centre: the picture upside down.
sed 's/^ImagPointsUp: 1\r$/ImagPointsUp: 0\r/' "$locations/1e14.kfr" >"$work/down.kfr"
"$bench" --location "$work/down.kfr" --size 32 --counts "$work/down.counts" >/dev/null || fail "down"
python3 - "$work/flat.counts" "$work/down.counts" <<'PY' || fail "the axis-down .kfr is not the picture upside down"
import sys
a, b = (open(p, "rb").read() for p in sys.argv[1:])
row = 32 * 4
rows = lambda data: [data[i:i + row] for i in range(0, len(data), row)]
assert rows(a) == rows(b)[::-1] and a != b
PY

# --save-location: the rendered view and its reference, read back to the
# very counts, as TOML and as .kfr; files appear whole.
for saved in view.toml view.kfr; do
  "$bench" --location "$locations/window-2e13.toml" --size 24 --counts "$work/first.counts" \
    --save-location "$work/$saved" --zoom-steps 1 >/dev/null || fail "--save-location $saved"
  [ "$(ls "$work" | grep -c partial)" -eq 0 ] || fail "partial files left"
  "$bench" --location "$work/$saved" --size 24 --counts "$work/again.counts" >/dev/null ||
    fail "reading $saved back"
  cmp -s "$work/first.counts" "$work/again.counts" || fail "$saved renders other counts"
  grep -q "reference_bits" "$work/$saved" || fail "$saved has no pinned reference"
done
grep -q "^Re: " "$work/view.kfr" && grep -q "^location.real = " "$work/view.toml" &&
  grep -q "^real = " "$work/view.toml" || fail "the saved files' keys"
"$bench" --location "$locations/1e14.toml" --size 8 --save-location /nonexistent-dir/x.kfr \
  >/dev/null 2>"$work/err"
[ $? -eq 1 ] && grep -q nonexistent-dir "$work/err" || fail "an unwritable --save-location"
echo "location files: all good"
