#!/usr/bin/env bash
# Fails when a C or C++ file of the project differs from what .clang-format
# makes of it; `scripts/check-format.sh --fix` rewrites them instead.
set -euo pipefail
cd "$(dirname "$0")/.."

# scripts/source-files.sh: every C and C++ file git tracks or would.
files_listed=$(bash scripts/source-files.sh)
mapfile -t files <<<"$files_listed"

if [[ "${1:-}" == "--fix" ]]; then
    clang-format -i "${files[@]}"
    exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
    echo "check-format: the files above differ from .clang-format (scripts/check-format.sh --fix)" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files as .clang-format has them"
