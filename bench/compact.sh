#!/usr/bin/env bash
# The size of compact documents (--compact yes) against today's, on the
# simulated device's letter and document pages: a 10-page PDF from the
# feeder at A4 300 dpi, black and white and grey. For black and white it
# also sets the document against what libtiff's own Group 4 gives for the
# same pages (tiffcp -c g4 of the job's TIFF pages), and every reader that
# judges PDFs (qpdf, poppler, mupdf, Ghostscript) opens each compact file.
# Goals: black and white at most 0.25 x today and within 5 % of libtiff's
# Group 4; grey at most 0.5 x today.
#
#   bench/compact.sh [PAGES]        (default 10)
#   BRELVIN=/path/to/brelvin bench/compact.sh
set -euo pipefail

pages=${1:-10}
repo=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${BRELVIN:-}" ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release >/dev/null
fi
brelvin=${BRELVIN:-$repo/build/release/package/brelvin}
for tool in tiffcp qpdf pdftoppm mutool gs; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh --tests)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/Pictures" "$work/bin"
printf '#!/bin/sh\n' > "$work/bin/xdg-open" && chmod +x "$work/bin/xdg-open"
export HOME="$work/home" XDG_CONFIG_DIRS="$work/etc" PATH="$work/bin:$PATH"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
out="$HOME/Pictures"

# The one file a job left, its size; the file moved to $work/$2.
scan() { # codes device name
    rm -f "$out"/*
    "$brelvin" -PUSH_PARAM "$2" "$1" >/dev/null 2>&1
    local file
    file=$(ls "$out"/* | head -1)
    mv "$file" "$work/$3"
    stat -c %s "$work/$3"
}

readers_open() { # pdf
    qpdf --check "$1" >/dev/null 2>&1 &&
        pdftoppm -r 30 -gray "$1" "$work/poppler" >/dev/null 2>&1 &&
        mutool draw -q -r 30 -o "$work/mupdf-%d.pgm" "$1" >/dev/null 2>&1 &&
        gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r30 -o "$work/gs-%d.pgm" "$1" >/dev/null 2>&1 &&
        echo yes || echo NO
}

printf '%-9s %-6s %12s %12s %7s %14s %7s %8s  %s\n' picture colour today compact ratio \
    "libtiff G4" "vs G4" readers goals
for picture in letter document; do
    device="sim:pages=$pages,picture=$picture"
    for colour in bw grey; do
        digit=$([ "$colour" = bw ] && echo 0 || echo 1)
        "$brelvin" --settings --compact no >/dev/null
        today=$(scan "2${digit}0211" "$device" today.pdf)
        "$brelvin" --settings --compact yes >/dev/null
        compact=$(scan "2${digit}0211" "$device" compact.pdf)
        ratio=$(echo "scale=3; $compact / $today" | bc)
        readers=$(readers_open "$work/compact.pdf")
        g4="-"
        versus="-"
        goal_met=yes
        if [ "$colour" = bw ]; then
            "$brelvin" --settings --compact no >/dev/null
            rm -f "$out"/*
            "$brelvin" -PUSH_PARAM "$device" "2${digit}0011" >/dev/null 2>&1
            g4=0
            for page in "$out"/*.tif; do
                # One strip a page, as the compact files have it.
                tiffcp -c g4 -r 1000000 "$page" "$work/g4.tif"
                g4=$((g4 + $(stat -c %s "$work/g4.tif")))
            done
            versus=$(echo "scale=3; $compact / $g4" | bc)
            [ "$(echo "$ratio <= 0.25 && $versus <= 1.05" | bc)" = 1 ] || goal_met=no
        else
            [ "$(echo "$ratio <= 0.5" | bc)" = 1 ] || goal_met=no
        fi
        [ "$readers" = yes ] || goal_met=no
        printf '%-9s %-6s %12s %12s %7s %14s %7s %8s  %s\n' "$picture" "$colour" "$today" \
            "$compact" "$ratio" "$g4" "$versus" "$readers" "$([ $goal_met = yes ] && echo met || echo MISSED)"
    done
done
"$brelvin" --settings --compact no >/dev/null
