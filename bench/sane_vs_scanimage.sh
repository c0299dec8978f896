#!/usr/bin/env bash
# Side by side: ten-page 150-dpi colour feeder jobs into one PDF from SANE's
# "test" device, through Brelvin's release package and through scanimage.
# The two programs take turns, run by run, so that a machine whose speed
# drifts (as virtual machines' does) slows both alike. Prints the median
# wall time, its ratio and the median peak memory of each over RUNS runs.
#
#   bench/sane_vs_scanimage.sh [RUNS]     (after: cmake --build --preset release)
set -euo pipefail

runs=${1:-11}
repo=$(cd "$(dirname "$0")/.." && pwd)
brelvin=${BRELVIN:-"$repo/build/release/package/brelvin"}
measure=${MEASURE:-"$repo/build/release/brelvin_bench_measure"}
command -v scanimage >/dev/null || { echo "scanimage (sane-utils) is not installed" >&2; exit 1; }
[ -x "$brelvin" ] && [ -x "$measure" ] || { echo "build the release preset first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sane" "$work/home/Pictures" "$work/scanimage"
echo test > "$work/sane/dll.conf"
export SANE_CONFIG_DIR="$work/sane" HOME="$work/home" XDG_CONFIG_DIRS="$work/etc"
# A recording stand-in, so no viewer opens the results.
mkdir -p "$work/bin" && printf '#!/bin/sh\n' > "$work/bin/xdg-open" && chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
# The file and folder are not opened at the job's end: scanimage opens
# nothing, and a viewer's start is no part of the scan.
"$brelvin" --settings --open-file no --open-folder no >/dev/null 2>&1

# One run: prints "<wall milliseconds> <peak KB> <CPU milliseconds>", to a
# tenth of a millisecond (brelvin_bench_measure, from wait4).
run_once() {
    rm -rf "$work/home/Pictures"/* "$work/scanimage"/*
    "$measure" "$work/time" "$@" >/dev/null 2>&1 || true
    cat "$work/time"
}

median() { sort -g | sed -n "$(( (runs + 1) / 2 ))p"; }

# compare <title> <brelvin device> <brelvin codes> <scanimage picture> <width mm> <height mm>
compare() {
    local title=$1 device=$2 codes=$3 picture=$4 width=$5 height=$6
    : > "$work/brelvin.runs"; : > "$work/scanimage.runs"
    for _ in $(seq "$runs"); do
        run_once "$brelvin" -PUSH_PARAM "$device" "$codes" >> "$work/brelvin.runs"
        ls "$work/home/Pictures"/*.pdf >/dev/null
        # Started directly, as Brelvin is (a shell in between would be
        # counted as scanimage's).
        run_once scanimage -d test:0 --test-picture "$picture" --resolution 150 \
            --mode Color --source "Automatic Document Feeder" -x "$width" -y "$height" \
            --format=pdf --batch="$work/scanimage/out%d.pdf" >> "$work/scanimage.runs"
    done
    local b s bm sm bc sc
    b=$(cut -d' ' -f1 "$work/brelvin.runs" | median); bm=$(cut -d' ' -f2 "$work/brelvin.runs" | median)
    s=$(cut -d' ' -f1 "$work/scanimage.runs" | median); sm=$(cut -d' ' -f2 "$work/scanimage.runs" | median)
    bc=$(cut -d' ' -f3 "$work/brelvin.runs" | median); sc=$(cut -d' ' -f3 "$work/scanimage.runs" | median)
    printf '%s\n  brelvin    wall %6.1f ms, cpu %6.1f ms, peak %6d KB\n  scanimage  wall %6.1f ms, cpu %6.1f ms, peak %6d KB\n' \
        "$title" "$b" "$bc" "$bm" "$s" "$sc" "$sm"
    awk -v b="$b" -v s="$s" -v bc="$bc" -v sc="$sc" 'BEGIN {
        printf "  wall ratio %.2f %s, cpu ratio %.2f %s\n", b / s, (b <= 0.8 * s ? "(goal <= 0.80 met)" : "(goal <= 0.80 missed)"),
            bc / (sc > 0 ? sc : 1), (bc <= sc ? "(goal <= 1.00 met)" : "(goal <= 1.00 missed)") }'
}

# 150 dpi (1), colour (2), A4 (0), PDF (2), feeder (1), one document (1). The
# test device's glass is 200 x 200 mm: scanimage clips the A4 area to it and
# delivers 1181 x 1181 pixels a page; Brelvin's pages keep the A4 size the
# panel asked for (1240 x 1753, white beyond the glass).
compare "A4, the device's default page (solid black)" \
    test:0 120211 "Solid black" 210 297
# JIS B6 (paper code 20, "D") lies within the glass: both scan 756 x 1075.
compare "JIS B6, solid black (the same pixels for both)" test:0 12D211 "Solid black" 128 182
# The colour pattern changes every few pixels, so no row is blank and every
# block costs JPEG its full work, as a photograph does.
compare "A4, the device's colour pattern" "test:0;test-picture=Color pattern" 120211 \
    "Color pattern" 210 297
compare "JIS B6, the device's colour pattern (the same pixels for both)" \
    "test:0;test-picture=Color pattern" 12D211 "Color pattern" 128 182
