#!/usr/bin/env bash
# Installs a Brelvin Debian package on a fresh, minimal Debian 12 tree
# (debootstrap into a folder, no container) with apt, as a user would, and
# runs a push scan of the simulated device from the installed program on the
# console and on the desktop (offscreen) path. With scanbd installed first,
# the package's install step sets up the device's button, a user registers
# for it, and removing the package takes all of that away again. Needs root
# and the network.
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
# No daemon may start inside the tree.
printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
DEBIAN_FRONTEND=noninteractive in_root apt-get install -y -q --no-install-recommends \
    scanbd > /dev/null
DEBIAN_FRONTEND=noninteractive in_root apt-get install -y -q --no-install-recommends \
    /tmp/brelvin.deb > "$root/tmp/install.log" 2>&1 ||
    { tail -20 "$root/tmp/install.log" >&2; exit 1; }

# The install step set up the button and registered nobody; a user does.
button_files=(etc/scanbd/scanner.d/brelvin.conf etc/scanbd/brelvin-scanbd.conf
    etc/systemd/system/scanbd.service.d/brelvin.conf etc/systemd/user/brelvin-button.path
    etc/systemd/user/brelvin-button.service etc/xdg/brelvin-sti/button.ini
    etc/xdg/brelvin-sti/handlers.ini)
for f in "${button_files[@]}"; do
    [ -f "$root/$f" ] || { echo "fresh Debian 12: the install step did not write /$f" >&2; exit 1; }
done
grep -q 'script = "/usr/lib/brelvin/brelvin-scanbd-action"' "$root/etc/scanbd/scanner.d/brelvin.conf" ||
    { echo "fresh Debian 12: scanbd's action is not the installed program" >&2; exit 1; }
if grep -q "^User=." "$root/etc/xdg/brelvin-sti/button.ini"; then
    echo "fresh Debian 12: the install step registered a user" >&2
    exit 1
fi
in_root /usr/sbin/useradd -m alice
in_root env SUDO_USER=alice brelvin -INS > "$root/tmp/log" 2>&1 ||
    { cat "$root/tmp/log" >&2; exit 1; }
# Names as the tree knows them, not as this machine does.
spool=$(in_root stat -c '%U:%G %a' /var/spool/brelvin/alice)
[ "$spool" = "alice:scanner 1730" ] ||
    { echo "fresh Debian 12: alice's spool is $spool" >&2; exit 1; }
cp "$root/etc/scanbd/scanbd.conf" "$root/tmp/scanbd.conf.before"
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
# Network scanners: the user service comes with the package, wanted by every
# session and started where a user set one up.
unit=usr/lib/systemd/user/brelvin-network-scanners.service
grep -q '^ExecStart=/usr/lib/brelvin/brelvin --network-scanners$' "$root/$unit" ||
    { echo "fresh Debian 12: /$unit does not start the installed receiver" >&2; exit 1; }
[ -L "$root/usr/lib/systemd/user/default.target.wants/brelvin-network-scanners.service" ] ||
    { echo "fresh Debian 12: the sessions do not want the network scanners' service" >&2; exit 1; }
chmod 755 "$root"  # the tree's "/" is a private temporary folder: let alice in
in_root su alice -c "brelvin --settings --network-scanner 192.0.2.7 --destination Mail=120201" \
    > "$root/tmp/log" 2>&1 && grep -q '^destination: Mail=120201$' "$root/tmp/log" &&
    [ -f "$root/home/alice/.config/brelvin-network.conf" ] ||
    { echo "fresh Debian 12: a network scanner could not be set up" >&2; cat "$root/tmp/log" >&2; exit 1; }
for f in usr/share/man/man1/brelvin.1 usr/share/applications/brelvin.desktop \
    usr/share/applications/brelvin-scanners.desktop; do
    [ -f "$root/$f" ] || [ -f "$root/$f.gz" ] ||
        { echo "fresh Debian 12: /$f was not installed" >&2; exit 1; }
done

# Removing the package removes what it set up, and only that.
DEBIAN_FRONTEND=noninteractive in_root apt-get remove -y -q brelvin > /dev/null
for f in "${button_files[@]}" var/spool/brelvin etc/xdg/brelvin-sti; do
    [ ! -e "$root/$f" ] || { echo "fresh Debian 12: /$f is left after removal" >&2; exit 1; }
done
cmp -s "$root/etc/scanbd/scanbd.conf" "$root/tmp/scanbd.conf.before" ||
    { echo "fresh Debian 12: scanbd.conf changed" >&2; exit 1; }
echo "fresh Debian 12: the package installed with apt, scanned on the console and the desktop path,"
echo "  set up the device's button and a network scanner for a user, and its removal took the"
echo "  button's set-up away"
