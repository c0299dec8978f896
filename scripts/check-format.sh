#!/usr/bin/env bash
# Fails when a C or C++ file of the project differs from what .clang-format
# makes of it; `scripts/check-format.sh --fix` rewrites them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
git rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
    { echo "${0##*/}: needs the git checkout: its file list is git's" >&2; exit 1; }

# Every C and C++ file git tracks, and every new one it does not ignore (a
# new folder is checked without being named here), less the fuzzers' saved
# inputs.
mapfile -t listed < <(git ls-files --cached --others --exclude-standard -- \
    '*.c' '*.cpp' '*.h' ':!:tests/fuzz/corpus/*')
files=()
for file in "${listed[@]}"; do
    [[ -e "$file" ]] && files+=("$file")  # not one deleted but still tracked
done

if [[ "${1:-}" == "--fix" ]]; then
    clang-format -i "${files[@]}"
    exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
    echo "check-format: the files above differ from .clang-format (scripts/check-format.sh --fix)" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files as .clang-format has them"
