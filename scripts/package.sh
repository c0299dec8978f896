#!/usr/bin/env bash
# Builds the Debian package from the release preset and checks it: its
# dependencies resolve on this machine, the program unpacked into a fresh
# folder tree runs a push scan of the simulated device into a private home,
# and (as root, with debootstrap) apt installs it on a fresh minimal Debian
# 12 tree where it scans again. BRELVIN_SKIP_FRESH_DEBIAN=1 skips that step.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release
cmake --build --preset release
(cd build/release && cpack -G DEB)
deb=$(ls -t build/release/brelvin_*_amd64.deb | head -1)
echo "package: $deb"

apt-get install --simulate --no-install-recommends "./$deb" > /dev/null

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root/tree"
mkdir -p "$root/home" "$root/bin"
printf '#!/bin/sh\n' > "$root/bin/xdg-open" && chmod +x "$root/bin/xdg-open"
HOME="$root/home" XDG_CONFIG_DIRS="$root/etc" PATH="$root/bin:$PATH" QT_QPA_PLATFORM=offscreen \
    "$root/tree/usr/bin/brelvin" -PUSH_PARAM sim 220110 2> "$root/log"
if ! ls "$root/home/Pictures"/img-*-001.jpg > /dev/null 2>&1; then
    echo "package check: the installed program saved no page" >&2
    tail -20 "$root/log" >&2
    exit 1
fi
test -f "$root/tree/usr/share/man/man1/brelvin.1.gz"
test -f "$root/tree/usr/share/applications/brelvin.desktop"
test -f "$root/tree/usr/share/applications/brelvin-scanners.desktop"
echo "package check: installed program scanned one page"

# The sanitizer builds have a malloc of their own, so only the release
# program shows how glibc's malloc meets SANE's reader threads: feeder jobs
# of SANE's test device, whose pages end quickly, must each end.
mkdir -p "$root/sane" && echo test > "$root/sane/dll.conf"
for job in 1 2 3 4 5 6 7 8; do
    if ! HOME="$root/home" XDG_CONFIG_DIRS="$root/etc" PATH="$root/bin:$PATH" \
        SANE_CONFIG_DIR="$root/sane" timeout 60 "$root/tree/usr/bin/brelvin" \
        -PUSH_PARAM "test:0;test-picture=Color pattern" 12D211 > /dev/null 2> "$root/log"; then
        echo "package check: SANE feeder job $job did not end well" >&2
        tail -20 "$root/log" >&2
        exit 1
    fi
done
echo "package check: installed program ended eight SANE feeder jobs"

# Debian's own package checker: no error and no warning.
if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb"; then
    echo "package check: lintian found problems" >&2
    exit 1
fi
echo "package check: lintian is content"

# The real thing where this machine allows it (root, debootstrap, network):
# apt installs the package on a fresh minimal Debian 12 tree and it scans.
if [ "$(id -u)" -eq 0 ] && command -v debootstrap > /dev/null && [ -z "${BRELVIN_SKIP_FRESH_DEBIAN:-}" ]; then
    bash scripts/check-deb-fresh-debian.sh "$deb"
else
    echo "package check: no fresh Debian 12 install here (needs root and debootstrap)"
fi
