#!/bin/bash
# zentrolux.exe's command line and resources under Wine: --version and
# --help reach cmd.exe's output, both through a pipe and through a console
# (a terminal made by script), with status 0; the executable carries its
# manifest (version-6 common controls, amd64, nothing about DPI).
# Usage: wine_cli_test.sh ZENTROLUX_EXE VERSION
set -uo pipefail
exe=$1
version=$2
work=$(mktemp -d)
source "$(dirname "$0")/wine_server.sh"
trap 'release_wine_server; rm -rf "$work"' EXIT
fail() { echo "wine_cli_test: $*" >&2; exit 1; }
hold_wine_server "$work/wine-start" || fail "Wine did not start"
cd "$(dirname "$exe")" || fail "no folder for $exe"
program=$(basename "$exe")

out=$(wine cmd /c "$program" --version </dev/null | tr -d '\r') || fail "--version through a pipe failed"
[ "$out" = "zentrolux $version" ] || fail "--version through a pipe printed '$out'"
out=$(wine cmd /c "$program" --help </dev/null | tr -d '\r') || fail "--help failed"
[[ "$out" == "Usage: zentrolux "* ]] || fail "--help printed '$(head -1 <<<"$out")'"

# In a terminal, cmd.exe has a console, and the program's text goes to it
# (drawn by Wine's console with escape sequences; a space as "cursor right").
out=$(script -qec "wine cmd /c $program --version" /dev/null </dev/null |
  sed -E 's/\x1b\[1C/ /g; s/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr -d '\r') ||
  fail "--version in a console failed"
[ "$out" = "zentrolux $version" ] || fail "--version in a console printed '$out'"

# The manifest: resource type 24 (RT_MANIFEST), name 1, and its text.
objdump=x86_64-w64-mingw32-objdump
directory=$("$objdump" -p "$program") || fail "objdump cannot read $program"
grep -q 'Entry: ID: 0x000018' <<<"$directory" || fail "no manifest resource (type 24)"
# Imports are Windows' known DLLs only, which always come from the system
# folder; winmm and d3d9 are loaded from there at run time instead.
imports=$(sed -nE 's/^\s*DLL Name: (.*)/\1/p' <<<"$directory")
[ -n "$imports" ] || fail "objdump shows no imports"
grep -qiE '^(winmm|d3d9)\.dll$' <<<"$imports" && fail "imports a DLL that is searched beside the exe: $imports"
manifest=$("$objdump" -s -j .rsrc "$program" | sed -nE 's/^ [0-9a-f]+ (([0-9a-f]{2,8} ?){1,4}) .*/\1/p' |
  tr -d ' \n' | python3 -c 'import sys; sys.stdout.buffer.write(bytes.fromhex(sys.stdin.read()))' |
  tr -d '\0') || fail "cannot read the resource section"
grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' <<<"$manifest" ||
  fail "the manifest does not name the version-6 common controls"
grep -q 'processorArchitecture="amd64"' <<<"$manifest" || fail "the manifest does not say amd64"
grep -qi 'dpiAware' <<<"$manifest" && fail "the manifest declares DPI awareness"
echo "wine_cli_test: --version, --help and the manifest as they should be"
