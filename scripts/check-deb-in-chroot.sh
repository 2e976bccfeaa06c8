#!/bin/bash
# Installs the .deb that scripts/package.sh made into a fresh Debian 12 root
# with no build tools (debootstrap, minbase), then runs the installed
# benchmark, and the installed program under xvfb-run until a close request
# (SIGTERM, which SDL turns into one) ends it with status 0.
# Usage: scripts/check-deb-in-chroot.sh [ROOT]   (default build/deb-root)
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-$PWD/build/deb-root}
deb=$(ls -1 build/packages/zentrolux_*_amd64.deb | tail -1)
[[ $(id -u) -eq 0 ]] || { echo "check-deb-in-chroot.sh: needs root" >&2; exit 1; }
command -v debootstrap >/dev/null || apt-get install -y -q debootstrap
mirror=http://deb.debian.org/debian
if [[ ! -x "$root/usr/bin/apt-get" ]]; then
  debootstrap --variant=minbase bookworm "$root" "$mirror"
fi
mount -t proc proc "$root/proc"
trap 'umount "$root/proc"' EXIT
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
in_root apt-get update -q
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/tmp/$(basename "$deb")" xvfb xauth
in_root sh -c 'command -v g++ cc cmake make' && { echo "build tools in the root" >&2; exit 1; }
in_root zentrolux-bench --renders 2
in_root zentrolux --version
# The minimal root has no pkill: the program's pid comes from /proc.
in_root sh -c 'xvfb-run -a -s "-screen 0 1600x1200x24" zentrolux & sleep 8
  for p in /proc/[0-9]*; do [ "$(cat $p/comm 2>/dev/null)" = zentrolux ] && kill -TERM ${p#/proc/}; done
  wait $!'
echo "check-deb-in-chroot.sh: the package installs and both programs run"
