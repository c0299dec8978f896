#!/usr/bin/env bash
# End-to-end push scans of the simulated device (no per-line delay), 10
# pages a job, for every output format at A4 300 and 600 dpi, set against
# the unavoidable cost of the same pages (brelvin_bench_baseline: the
# device's renderer and the image libraries, nothing else). Prints medians
# of RUNS runs and checks the goals:
#   time ratio to the unavoidable cost (one core) at most 0.75;
#   peak memory at most the raw page + 64 MiB;
#   multi-page jobs: no memory growth from 2 to 10 pages;
#   no page-sized allocation after the first page (the count of
#   allocations of half a page or more is the same for 2 and 10 pages).
#
#   bench/formats.sh [RUNS] [DPIS] [CASES]
#     defaults: 3, "300 600", "jpg jpg-grey png tiff pdf-single pdf-multi ofd"
#   BRELVIN=/path/to/brelvin bench/formats.sh    measures another build
set -euo pipefail

runs=${1:-3}
dpis=${2:-"300 600"}
cases=${3:-"jpg jpg-grey png tiff pdf-single pdf-multi ofd"}
repo=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${BRELVIN:-}" ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release >/dev/null
fi
brelvin=${BRELVIN:-$repo/build/release/package/brelvin}
baseline=$repo/build/release/brelvin_bench_baseline
probe=$repo/build/release/libbrelvin_bench_alloc_probe.so
for f in "$brelvin" "$baseline" "$probe"; do
    [ -e "$f" ] || { echo "missing $f (cmake --build --preset release)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/Pictures" "$work/bin" "$work/baseline"
printf '#!/bin/sh\n' > "$work/bin/xdg-open" && chmod +x "$work/bin/xdg-open"
export HOME="$work/home" XDG_CONFIG_DIRS="$work/etc" PATH="$work/bin:$PATH"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

median() { sort -n | sed -n "$(( (runs + 1) / 2 ))p"; }

# Push codes: resolution, colour, paper (A4), file type, source (feeder), multi-page.
codes_for() {  # case dpi
    local r=2; [ "$2" = 600 ] && r=3
    case $1 in
        jpg) echo "${r}20110" ;;        jpg-grey) echo "${r}10110" ;;
        png) echo "${r}20510" ;;        tiff) echo "${r}20010" ;;
        pdf-single) echo "${r}20210" ;; pdf-multi) echo "${r}20211" ;;
        ofd) echo "${r}20411" ;;
    esac
}

run_brelvin() {  # codes pages -> "seconds max-rss-kb large-allocations"
    local line
    rm -rf "$work/home/Pictures"/* "$work/probe"
    line=$( { LD_PRELOAD="$probe" BRELVIN_PROBE_BYTES="$large" BRELVIN_PROBE_OUT="$work/probe" \
              /usr/bin/time -f '%e %M' "$brelvin" -PUSH_PARAM "sim:pages=$2" "$1" \
              >/dev/null 2>"$work/err"; } 2>&1; tail -1 "$work/err")
    [ -n "$(ls "$work/home/Pictures")" ] || { echo "no output for $1" >&2; cat "$work/err" >&2; exit 1; }
    echo "$line $(awk '{ n += $1 } END { print n + 0 }' "$work/probe")"
}

printf '%-10s %4s %10s %10s %6s %9s %9s %8s %6s\n' case dpi "s/page" "unavoid." ratio \
    "peak MiB" "page MiB" "2->10 p." "allocs"
failures=0
for dpi in $dpis; do
    for job in $cases; do
        codes=$(codes_for "$job" "$dpi")
        channels=3; [ "$job" = jpg-grey ] && channels=1
        raw=$(( (9921 * dpi / 1200) * (14031 * dpi / 1200) * channels ))
        large=$(( raw / 2 ))
        times=() rss=() allocs=() base=()
        for _ in $(seq "$runs"); do
            read -r t m a < <(run_brelvin "$codes" 10)
            times+=("$t"); rss+=("$m"); allocs+=("$a")
            rm -rf "$work/baseline"/*
            read -r b _ < <("$baseline" "$job" "$dpi" 10 "$work/baseline")
            base+=("$b")
        done
        read -r t2 m2 a2 < <(run_brelvin "$codes" 2)
        t=$(printf '%s\n' "${times[@]}" | median)
        m=$(printf '%s\n' "${rss[@]}" | median)
        a=$(printf '%s\n' "${allocs[@]}" | median)
        b=$(printf '%s\n' "${base[@]}" | median)
        verdict=$(awk -v t="$t" -v b="$b" -v m="$m" -v raw="$raw" -v m2="$m2" -v a="$a" -v a2="$a2" \
            -v multi="$([ "$job" = pdf-multi ] || [ "$job" = ofd ] && echo 1 || echo 0)" '
            BEGIN {
                per = t / 10; ratio = per / b; peak = m / 1024; page = raw / 1048576
                growth = (m - m2) / 1024
                bad = ""
                if (ratio > 0.75) bad = bad " time"
                if (peak > page + 64) bad = bad " memory"
                if (multi && growth > 8) bad = bad " growth"
                if (a > a2) bad = bad " allocations"
                printf "%10.3f %10.3f %6.2f %9.1f %9.1f %+8.1f %3d/%-3d %s\n", per, b, ratio, peak, page,
                       growth, a2, a, bad == "" ? "ok" : "MISSED:" bad
            }')
        printf '%-10s %4s %s\n' "$job" "$dpi" "$verdict"
        case $verdict in *MISSED*) failures=$((failures + 1)) ;; esac
    done
done
echo
for dpi in $dpis; do
    echo "PNG settings, one colour A4 document page at $dpi dpi:"
    "$baseline" png-settings "$dpi" | sed 's/^/  /'
done
echo
echo "goals missed: $failures"
