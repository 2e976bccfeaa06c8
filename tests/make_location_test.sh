#!/bin/bash
# The hard test locations are what zentrolux-make-location makes: each
# command here is how its file was made, from the 5e113 centre.
# Usage: make_location_test.sh MAKE_LOCATION LOCATIONS_FOLDER
set -u
make_location=$1
locations=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
value() { sed -n "s/^$1 = \"\\(.*\\)\"/\\1/p" "$locations/5e113.toml"; }
from=(--from "$(value real)" "$(value imag)")
status=0
check() {  # file, then the maker's options
  local file=$1
  shift
  if ! "$make_location" "${from[@]}" "$@" >"$work/$file"; then
    echo "FAIL: $file: zentrolux-make-location $*"
    status=1
  elif ! cmp -s "$work/$file" "$locations/$file"; then
    echo "FAIL: $file is not what zentrolux-make-location $* makes"
    status=1
  fi
}
check bulb-1412-1e44.toml --period 1412 --bits 400 --offset -1.36 0 --local-zoom 3 --iterations 263010
check bulb-5684-1e101.toml --period 5684 --bits 700 --offset -1.36 0 --local-zoom 3 \
  --iterations 1000000
check cusp-5684-1e102.toml --period 5684 --bits 700 --multiplier 1 --offset 0.02 0 \
  --local-zoom 30 --iterations 1000000
check bulb-11380-2e152.toml --period 11380 --bits 1100 --offset -1.36 0 --local-zoom 3 \
  --iterations 2000000
check bulb-22772-2e227.toml --period 22772 --bits 1600 --offset -1.36 0 --local-zoom 3 \
  --iterations 2000000
"$make_location" --period 5 >/dev/null 2>&1 && { echo "FAIL: a missing --from is not refused"; status=1; }
exit $status
