#!/usr/bin/env bash
# Side by side: a ten-page 150-dpi colour feeder job into one PDF from SANE's
# "test" device, through Brelvin's release package and through scanimage.
# Prints the median wall time and peak memory of each over RUNS runs.
#
#   bench/sane_vs_scanimage.sh [RUNS]     (after: cmake --build --preset release)
set -euo pipefail

runs=${1:-9}
repo=$(cd "$(dirname "$0")/.." && pwd)
brelvin="$repo/build/release/package/brelvin"
command -v scanimage >/dev/null || { echo "scanimage (sane-utils) is not installed" >&2; exit 1; }
[ -x "$brelvin" ] || { echo "build the release preset first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sane" "$work/home/Pictures" "$work/scanimage"
echo test > "$work/sane/dll.conf"
export SANE_CONFIG_DIR="$work/sane" HOME="$work/home" XDG_CONFIG_DIRS="$work/etc"
# A recording stand-in, so no viewer opens the results.
mkdir -p "$work/bin" && printf '#!/bin/sh\n' > "$work/bin/xdg-open" && chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

measure() {  # name command...
    local name=$1; shift
    local times=() memory=()
    for _ in $(seq "$runs"); do
        rm -rf "$work/home/Pictures"/* "$work/scanimage"/*
        local line
        line=$( { /usr/bin/time -f '%e %M' "$@" >/dev/null 2>"$work/err"; } 2>&1; tail -1 "$work/err")
        times+=("${line% *}"); memory+=("${line#* }")
    done
    local mid=$(( runs / 2 ))
    printf '%-10s median %s s, peak %s KB\n' "$name" \
        "$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$((mid + 1))p")" \
        "$(printf '%s\n' "${memory[@]}" | sort -n | sed -n "$((mid + 1))p")"
}

scanimage_job() {  # width-mm height-mm
    (cd "$work/scanimage" && scanimage -d test:0 --resolution 150 --mode Color \
        --source "Automatic Document Feeder" -x "$1" -y "$2" --format=pdf --batch=out%d.pdf)
}
export -f scanimage_job
export work

# 150 dpi (1), colour (2), A4 (0), PDF (2), feeder (1), one document (1). The
# test device's glass is 200 x 200 mm: scanimage clips the A4 area to it and
# delivers 1181 lines a page, Brelvin delivers the whole A4 page (1754 lines,
# the part the device did not scan is white).
echo "A4 (Brelvin 1240 x 1754 pixels a page, scanimage 1181 x 1181):"
measure brelvin "$brelvin" -PUSH_PARAM test:0 120211
ls "$work/home/Pictures"/*.pdf >/dev/null
measure scanimage bash -c 'scanimage_job 210 297'

# JIS B6 (paper code 20, "D") lies within the glass: both scan the same pixels.
echo "JIS B6 (both 756 x 1075 pixels a page):"
measure brelvin "$brelvin" -PUSH_PARAM test:0 12D211
ls "$work/home/Pictures"/*.pdf >/dev/null
measure scanimage bash -c 'scanimage_job 128 182'
