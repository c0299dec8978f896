#!/usr/bin/env bash
# Push scans of the simulated device's printed text (PICTURE: "text", a page
# full of lines, about 400 words; or "letter", twelve lines) into a PDF
# document with text recognition (--ocr eng), set against the same job
# without it, with the
# device delivering a page in DEVICE_S seconds (its per-line delay). Prints
# the medians of RUNS runs and checks the goals:
#   a 10-page job takes at most 1.15 x max(the device's time, half the
#   summed recognition time) + one page's recognition;
#   peak memory does not grow with the pages: at most 8 MiB from 5 to 20
#   pages. (From 2 to 5 the two engines each warm up on their first pages,
#   and the simulated device's own rendering grows by about 9 MiB from 2 to
#   20 pages in a job without recognition too; both are printed.)
# One page's recognition time comes from a one-page job with a fast device
# (its wall time minus the same job's without recognition).
#
#   bench/ocr_job.sh [RUNS] [DEVICE_S] [PICTURE]   defaults: 3, 2, text
#   BRELVIN=/path/to/brelvin bench/ocr_job.sh measures another build
set -euo pipefail

runs=${1:-3}
device_s=${2:-2}
picture=${3:-text}
repo=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${BRELVIN:-}" ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release >/dev/null
fi
brelvin=${BRELVIN:-$repo/build/release/package/brelvin}
[ -e "$brelvin" ] || { echo "missing $brelvin (cmake --build --preset release)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/Pictures" "$work/bin"
printf '#!/bin/sh\n' > "$work/bin/xdg-open" && chmod +x "$work/bin/xdg-open"
export HOME="$work/home" XDG_CONFIG_DIRS="$work/etc" PATH="$work/bin:$PATH"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM OMP_THREAD_LIMIT

median() { sort -n | sed -n "$(( (runs + 1) / 2 ))p"; }
# A4 at 300 dpi has 3508 rows.
line_us=$(awk -v s="$device_s" 'BEGIN { printf "%d", s * 1000000 / 3508 }')

job() {  # ocr pages line_us -> "seconds max-rss-kb"
    "$brelvin" --settings --ocr "$1" >/dev/null
    rm -rf "$work/home/Pictures"/*
    { /usr/bin/time -f '%e %M' "$brelvin" -PUSH_PARAM "sim:pages=$2,picture=$picture,line_us=$3" \
        210211 >/dev/null 2>"$work/err"; } 2>&1
    tail -1 "$work/err"
    [ -n "$(ls "$work/home/Pictures")" ] || { echo "no document" >&2; cat "$work/err" >&2; exit 1; }
}
measure() {  # ocr pages line_us field -> median of the field
    for _ in $(seq "$runs"); do job "$1" "$2" "$3"; done | awk -v f="$4" '{ print $f }' | median
}

plain_1=$(measure off 1 0 1)
ocr_1=$(measure eng 1 0 1)
page_ocr=$(awk -v a="$ocr_1" -v b="$plain_1" 'BEGIN { printf "%.2f", a - b }')
device_10=$(measure off 10 "$line_us" 1)
ocr_10=$(measure eng 10 "$line_us" 1)
rss_2=$(measure eng 2 0 2)
rss_5=$(measure eng 5 0 2)
rss_20=$(measure eng 20 0 2)
plain_rss_2=$(measure off 2 0 2)
plain_rss_20=$(measure off 20 0 2)

goal=$(awk -v d="$device_10" -v p="$page_ocr" 'BEGIN {
    half = 10 * p / 2; m = d > half ? d : half; printf "%.2f", 1.15 * m + p }')
printf 'one page recognised (one core):        %6.2f s\n' "$page_ocr"
printf '10 pages, device alone (%s s a page):   %6.2f s\n' "$device_s" "$device_10"
printf '10 pages with recognition:             %6.2f s  (goal at most %s s)\n' "$ocr_10" "$goal"
printf 'peak memory, 2, 5 and 20 pages:        %6d MiB  %6d MiB  %6d MiB\n' \
    $((rss_2 / 1024)) $((rss_5 / 1024)) $((rss_20 / 1024))
printf '  without recognition, 2 and 20 pages:  %6d MiB  %6d MiB\n' \
    $((plain_rss_2 / 1024)) $((plain_rss_20 / 1024))
failures=0
awk -v t="$ocr_10" -v g="$goal" 'BEGIN { exit !(t <= g) }' || { echo "MISSED: time" >&2; failures=1; }
[ $((rss_20 - rss_5)) -le 8192 ] || { echo "MISSED: memory grows with pages" >&2; failures=1; }
exit $failures
