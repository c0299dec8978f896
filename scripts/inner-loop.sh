#!/usr/bin/env bash
# The loop between two commits: the format and layer checks, one build tree
# (AddressSanitizer and UndefinedBehaviorSanitizer, as CI), and the tests of
# the folders named (their tests live in tests/<folder>/), or of the folders
# the working tree changes when none is named. The full run stays
# scripts/test.sh, what CI runs.
#
#   scripts/inner-loop.sh [FOLDER...]      e.g. scripts/inner-loop.sh output scan
set -euo pipefail
cd "$(dirname "$0")/.."

folders=("$@")
if ((${#folders[@]} == 0)); then
    mapfile -t folders < <({ git diff --name-only HEAD; git ls-files --others --exclude-standard; } |
        sed -E 's#^tests/##; s#/.*##' | sort -u)
fi

# The test suites defined in the folders' tests, as ctest names them.
suites=()
for folder in "${folders[@]}"; do
    [[ -d "tests/$folder" ]] || continue
    mapfile -t -O "${#suites[@]}" suites < <(grep -rhoE '^(TEST|TEST_F|TEST_P)\(\s*[A-Za-z0-9_]+' \
        "tests/$folder" | sed -E 's/.*\(\s*//' | sort -u)
done

scripts/check-format.sh
scripts/check-layers.sh
cmake --preset asan >/dev/null
cmake --build --preset asan
if ((${#suites[@]} == 0)); then
    echo "inner-loop: no tests for: ${folders[*]:-(no change)}; the full run is scripts/test.sh"
    exit 0
fi
pattern="^($(IFS='|'; echo "${suites[*]}"))\\."
echo "inner-loop: the tests of ${folders[*]}: ${#suites[@]} suites"
ctest --preset asan -R "$pattern" -j"$(nproc)"
