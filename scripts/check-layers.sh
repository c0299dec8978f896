#!/usr/bin/env bash
# Fails when a file includes a header of a folder that its own folder may not
# use. The folders are layers (docs/code-layout.md): each uses only the ones
# listed for it here, which are the libraries its CMake target links.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A may_use=(
    [platform]=""
    [imaging]="platform"
    [config]="platform"
    [ofd]="platform"
    [scan]="platform imaging config"
    [output]="platform imaging config scan ofd"
    [ui]="platform config scan"
    [app]="platform imaging config scan ofd output ui button wsd"
    [encoder]="platform imaging"
    [sti]="platform"
    [registration]="platform sti button"
    [button]="platform"
    [drivers]="platform wsd"
    [wsd]="platform"
    [resources]="platform"
)
layers="${!may_use[*]}"

failures=0
for folder in "${!may_use[@]}"; do
    [[ -d "$folder" ]] || continue
    allowed=" $folder ${may_use[$folder]} "
    while IFS=: read -r file line text; do
        target=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"$text")
        # Only the program's own folders are layers; other paths are not ours.
        [[ " $layers " == *" $target "* ]] || continue
        if [[ "$allowed" != *" $target "* ]]; then
            echo "$file:$line: $folder/ may not include $target/ ($text)"
            failures=$((failures + 1))
        fi
    done < <(grep -rnE --include='*.h' --include='*.cpp' --include='*.c' \
        '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_]+/' "$folder" || true)
done

if ((failures > 0)); then
    echo "check-layers: $failures include(s) point up or across a layer" >&2
    exit 1
fi
echo "check-layers: every include points down a layer"
