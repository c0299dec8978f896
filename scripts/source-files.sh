#!/usr/bin/env bash
# The project's C and C++ files, one a line, for the format and layer
# checks: every one git tracks and every new one it does not ignore (a new
# folder is checked without being named anywhere), less the fuzzers' saved
# inputs and files deleted but still tracked. Fails outside a git checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
git rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
    { echo "source-files: needs the git checkout: the file list is git's" >&2; exit 1; }
git ls-files --cached --others --exclude-standard -- '*.c' '*.cpp' '*.h' \
    ':!:tests/fuzz/corpus/*' | while IFS= read -r file; do
    # (An if, not &&: a missing last file must not become the list's failure.)
    if [[ -e "$file" ]]; then
        printf '%s\n' "$file"
    fi
done
