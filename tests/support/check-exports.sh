#!/usr/bin/env bash
# The program exports none of its own functions, and the desktop interface
# library needs none of them: what it needs comes through its entry point.
#
#   check-exports.sh <program> <desktop interface library>
set -euo pipefail
program=$1
module=$2

exported=$(nm -D --defined-only "$program" | grep -E ' (_ZN7brelvin|Brelvin)' || true)
if [[ -n "$exported" ]]; then
    echo "the program exports its own symbols:"
    echo "$exported"
    exit 1
fi
needed=$(nm -D --undefined-only "$module" | grep -E ' (_ZN7brelvin|Brelvin)' || true)
if [[ -n "$needed" ]]; then
    echo "the desktop interface library needs the program's symbols:"
    echo "$needed" | c++filt
    exit 1
fi
entry=$(nm -D --defined-only "$module" | grep -E ' (_ZN7brelvin|Brelvin)' || true)
if [[ "$entry" != *" T BrelvinCreateQtUi" ]]; then
    echo "the desktop interface library exports more or less than its entry point:"
    echo "$entry"
    exit 1
fi
echo "check-exports: the program exports nothing of its own; the library needs nothing of it"
