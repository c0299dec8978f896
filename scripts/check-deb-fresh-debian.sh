#!/usr/bin/env bash
# Installs a Brelvin Debian package on a fresh, minimal Debian 12 tree
# (debootstrap into a folder, no container) with apt, as a user would, and
# runs a push scan of the simulated device from the installed program on the
# console and on the desktop (offscreen) path. Needs root and the network.
#
#   scripts/check-deb-fresh-debian.sh PACKAGE.deb
set -euo pipefail

deb=$(realpath "$1")
root=$(mktemp -d /var/tmp/brelvin-fresh-debian.XXXXXX)
cleanup() {
    for m in dev/pts dev proc; do
        mountpoint -q "$root/$m" && umount -l "$root/$m"
    done
    rm -rf --one-file-system "$root"
}
trap cleanup EXIT

debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian > "$root.log" 2>&1 ||
    { tail -20 "$root.log" >&2; exit 1; }
rm -f "$root.log"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp "$deb" "$root/tmp/brelvin.deb"

in_root() { chroot "$root" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=/root "$@"; }
in_root apt-get update -q > /dev/null
DEBIAN_FRONTEND=noninteractive in_root apt-get install -y -q --no-install-recommends \
    /tmp/brelvin.deb > /dev/null
# A recording stand-in, so that nothing tries to open a viewer.
printf '#!/bin/sh\necho "$@" >> /tmp/opened\n' > "$root/usr/local/bin/xdg-open"
chmod +x "$root/usr/local/bin/xdg-open"

for mode in console offscreen; do
    extra=()
    [ "$mode" = offscreen ] && extra=(QT_QPA_PLATFORM=offscreen)
    rm -rf "$root/root/Pictures"
    if ! in_root env "${extra[@]}" brelvin -PUSH_PARAM sim 220110 > "$root/tmp/log" 2>&1 ||
       ! ls "$root/root/Pictures"/img-*-001.jpg > /dev/null 2>&1; then
        echo "fresh Debian 12 ($mode): the installed program saved no page" >&2
        tail -20 "$root/tmp/log" >&2
        exit 1
    fi
    if grep -q "desktop interface unavailable" "$root/tmp/log"; then
        echo "fresh Debian 12 ($mode): $(grep 'desktop interface unavailable' "$root/tmp/log")" >&2
        exit 1
    fi
done
for f in usr/share/man/man1/brelvin.1 usr/share/applications/brelvin.desktop; do
    [ -f "$root/$f" ] || [ -f "$root/$f.gz" ] ||
        { echo "fresh Debian 12: /$f was not installed" >&2; exit 1; }
done
echo "fresh Debian 12: the package installed with apt and scanned on the console and the desktop path"
