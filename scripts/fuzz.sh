#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, "fuzz" preset) and runs each for a
# bounded time from its seed corpus in tests/fuzz/corpus. A crash, a
# sanitizer report or a time-out fails the run; the reproducer is copied to
# build/fuzz/findings/.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]     (default 30)
set -euo pipefail

seconds=${1:-30}
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
"$repo/scripts/install-deps.sh" --tests
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

findings="$repo/build/fuzz/findings"
rm -rf "$findings"
mkdir -p "$findings"
status=0
for seeds in "$repo"/tests/fuzz/corpus/*/; do
    target=$(basename "$seeds")
    work=$(mktemp -d)
    cp -r "$seeds" "$work/corpus"
    # The program's debug lines would flood the log; the target's standard
    # error is closed and sanitizer reports go to files instead.
    if ASAN_OPTIONS="log_path=$work/report:allocator_may_return_null=1:detect_leaks=1" \
       UBSAN_OPTIONS="log_path=$work/report:print_stacktrace=1:halt_on_error=1" \
       "$repo/build/fuzz/tests/fuzz/$target" "$work/corpus" -max_total_time="$seconds" \
           -timeout=10 -rss_limit_mb=2048 -max_len=65536 -close_fd_mask=2 \
           -artifact_prefix="$findings/$target-" >"$work/log" 2>&1; then
        echo "$target: $(grep -E '^Done|#[0-9]+.*DONE' "$work/log" | tail -1)"
    else
        status=1
        echo "$target: FAILED" >&2
        tail -30 "$work/log" >&2
        cat "$work"/report* >&2 2>/dev/null || true
    fi
    rm -rf "$work"
done
exit $status
