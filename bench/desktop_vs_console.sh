#!/usr/bin/env bash
# The desktop's cost against the console's, side by side in one run: push
# scans of the simulated device delivering a page in about 0.1 s
# (sim:pages=N,line_us=50, 150 dpi colour A4 from the feeder, JPG), with Qt
# windows (QT_QPA_PLATFORM=offscreen) and on the console, taking turns run
# by run. Prints the medians of RUNS runs:
#   per page: (10-page job - 1-page job) / 9, for each;
#   Qt's one-off start-up: desktop 1-page job - console 1-page job.
# Goals: the desktop adds at most 10 % to the console's time per page; the
# start-up is under 150 ms.
#
#   bench/desktop_vs_console.sh [RUNS]          (default 7)
#   BRELVIN=/path/to/brelvin bench/desktop_vs_console.sh    another build
set -euo pipefail

runs=${1:-7}
repo=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${BRELVIN:-}" ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release >/dev/null
fi
brelvin=${BRELVIN:-$repo/build/release/package/brelvin}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/Pictures" "$work/bin" "$work/run"
chmod 700 "$work/run"
printf '#!/bin/sh\n' > "$work/bin/xdg-open" && chmod +x "$work/bin/xdg-open"
export HOME="$work/home" XDG_CONFIG_DIRS="$work/etc" XDG_RUNTIME_DIR="$work/run" PATH="$work/bin:$PATH"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM BRELVIN_DEBUG

seconds() {  # platform pages -> wall seconds of one job
    rm -rf "$work/home/Pictures"/*
    local start end
    start=$(date +%s.%N)
    if [ "$1" = desktop ]; then
        QT_QPA_PLATFORM=offscreen "$brelvin" -PUSH_PARAM "sim:pages=$2,line_us=50" 120110 \
            >/dev/null 2>&1
    else
        "$brelvin" -PUSH_PARAM "sim:pages=$2,line_us=50" 120110 >/dev/null 2>&1
    fi
    end=$(date +%s.%N)
    [ "$(ls "$work/home/Pictures" | wc -l)" -eq "$2" ] || { echo "job saved no pages" >&2; exit 1; }
    echo "$end - $start" | bc -l
}

median() { sort -n | sed -n "$(( (runs + 1) / 2 ))p"; }

for ((i = 0; i < runs; i++)); do
    for platform in console desktop; do
        for pages in 1 10; do
            seconds "$platform" "$pages" >> "$work/$platform-$pages"
        done
    done
done

c1=$(median < "$work/console-1"); c10=$(median < "$work/console-10")
d1=$(median < "$work/desktop-1"); d10=$(median < "$work/desktop-10")
console_page=$(echo "($c10 - $c1) / 9" | bc -l)
desktop_page=$(echo "($d10 - $d1) / 9" | bc -l)
ratio=$(echo "$desktop_page / $console_page" | bc -l)
startup_ms=$(echo "($d1 - $c1) * 1000" | bc -l)
printf 'per page: console %.3f s, desktop %.3f s, ratio %.2f (goal at most 1.10)\n' \
    "$console_page" "$desktop_page" "$ratio"
printf "Qt's start-up: %.0f ms (goal under 150 ms)\n" "$startup_ms"
printf '10-page jobs: console %.3f s, desktop %.3f s\n' "$c10" "$d10"
