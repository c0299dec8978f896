#!/usr/bin/env bash
# Fails when a C or C++ file of the project differs from what .clang-format
# makes of it; `scripts/check-format.sh --fix` rewrites them instead.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(find app bench config drivers encoder imaging ofd output platform \
    registration resources scan sti tests ui wsd -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) \
    -not -path 'tests/fuzz/corpus/*' | sort)

if [[ "${1:-}" == "--fix" ]]; then
    clang-format -i "${files[@]}"
    exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
    echo "check-format: the files above differ from .clang-format (scripts/check-format.sh --fix)" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files as .clang-format has them"
