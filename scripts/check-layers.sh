#!/usr/bin/env bash
# Fails when a file includes a header of a folder that its own folder may not
# use, or when a folder with C or C++ files is missing from the table. The
# folders are layers (docs/code-layout.md): each uses only the ones listed
# for it here, which are the libraries its CMake target links. The files are
# every C and C++ file git tracks, and every new one it does not ignore; an
# include without a folder ("x.h") is found by its name among them.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A may_use=(
    [platform]=""
    [codes]=""
    [pixels]=""
    [imaging]="platform pixels"
    [ocr]="platform imaging"
    [config]="platform"
    [ofd]="platform ocr"
    [scan]="platform imaging config"
    [output]="platform codes imaging ocr config scan ofd"
    [ui]="platform config scan"
    [app]="platform codes imaging ocr config scan ofd output ui button wsd sti"
    [encoder]="platform imaging"
    [sti]="platform"
    [registration]="platform sti button"
    [button]="platform codes"
    [drivers]="platform wsd pixels"
    [wsd]="platform"
    [resources]="platform"
    [desktop]="platform"
)
# Not layers: they may use every layer.
free_folders=" tests bench "
layers="${!may_use[*]}"

files_listed=$(bash scripts/source-files.sh)
mapfile -t files <<<"$files_listed"
# Every tracked header by its name, for includes without a folder.
declare -A header_at=()
for file in "${files[@]}"; do
    [[ "$file" == *.h ]] && header_at[$(basename "$file")]+="$file "
done

failures=0
fail() {
    echo "$1"
    failures=$((failures + 1))
}
# Every folder with C or C++ files is a layer, or free.
declare -A unknown_reported=()
for file in "${files[@]}"; do
    folder=${file%%/*}
    [[ "$file" == */* ]] || folder=.
    [[ "$free_folders" == *" $folder "* || -n "${may_use[$folder]+set}" ]] && continue
    if [[ -z "${unknown_reported[$folder]+set}" ]]; then
        fail "$file: $folder/ is not in the layer table (scripts/check-layers.sh, docs/code-layout.md)"
        unknown_reported[$folder]=1
    fi
done
# Runs in this shell (not a pipe) so that the failures count.
while IFS=: read -r file line text; do
    folder=${file%%/*}
    [[ "$file" == */* ]] || folder=.
    [[ -n "${may_use[$folder]+set}" ]] || continue
    allowed=" $folder ${may_use[$folder]} "
    [[ "$text" =~ \"([^\"]+)\" ]] || continue
    included=${BASH_REMATCH[1]}
    if [[ "$included" == */* ]]; then
        targets=${included%%/*}
    elif [[ -e "${file%/*}/$included" ]]; then
        continue  # beside the file
    else
        targets=""
        for found in ${header_at[$included]:-}; do
            # The C interfaces of the package's libraries are for every layer.
            [[ "$found" == */include/* ]] && continue 2
            targets+="${found%%/*} "
        done
    fi
    for target in $targets; do
        # Only the program's own folders are layers; other paths are not ours.
        [[ " $layers " == *" $target "* ]] || continue
        if [[ "$allowed" != *" $target "* ]]; then
            fail "$file:$line: $folder/ may not include $target/ ($text)"
        fi
    done
done < <(grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "${files[@]}" || true)

if ((failures > 0)); then
    echo "check-layers: $failures include(s) or folder(s) outside the layers" >&2
    exit 1
fi
echo "check-layers: ${#files[@]} files; every include points down a layer"
