#!/usr/bin/env bash
# The start-up of a console push scan: from the program's exec to the
# driver's first call (ScanDrv_Open of the simulated device, seen as the
# opening of its trace file), median of RUNS runs, for this build and,
# with BEFORE=<package dir>/brelvin, for another one on the same machine
# in turn. The goal: it does not grow.
#
#   bench/startup.sh [RUNS]     (after: cmake --build --preset release)
set -euo pipefail

runs=${1:-21}
repo=$(cd "$(dirname "$0")/.." && pwd)
brelvin=${BRELVIN:-"$repo/build/release/package/brelvin"}
command -v strace >/dev/null || { echo "strace is not installed" >&2; exit 1; }
[ -x "$brelvin" ] || { echo "build the release preset first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/Pictures" "$work/bin"
printf '#!/bin/sh\n' > "$work/bin/xdg-open" && chmod +x "$work/bin/xdg-open"
export HOME="$work/home" XDG_CONFIG_DIRS="$work/etc" PATH="$work/bin:$PATH" BRELVIN_SIM_TRACE=1

# One run of `program`: milliseconds from exec to the driver's first call.
to_driver() {
    local program=$1
    rm -f "$work/home/Pictures"/* "$work/trace"
    strace -f --seccomp-bpf -ttt -e trace=execve,openat -o "$work/strace" \
        "$program" -PUSH_PARAM "sim:trace=$work/trace" 020100 >/dev/null 2>&1
    awk -v trace="$work/trace" '
        /execve\(/ && start == "" { start = $2 }
        index($0, "\"" trace "\"") && open == "" { open = $2 }
        END { printf "%.1f\n", (open - start) * 1000 }' "$work/strace"
}

median() { sort -n | sed -n "$(( (runs + 1) / 2 ))p"; }

: > "$work/this"; : > "$work/before"
for _ in $(seq "$runs"); do
    to_driver "$brelvin" >> "$work/this"
    [ -n "${BEFORE:-}" ] && to_driver "$BEFORE" >> "$work/before"
done
printf 'start-up to the driver'"'"'s first call (median of %d, under strace):\n' "$runs"
printf '  this build   %6.1f ms\n' "$(median < "$work/this")"
if [ -n "${BEFORE:-}" ]; then
    printf '  before       %6.1f ms\n' "$(median < "$work/before")"
fi
