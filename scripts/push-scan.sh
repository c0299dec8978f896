#!/usr/bin/env bash
# Installs what is missing, builds the package, and runs one push scan on the
# simulated device into the user's pictures folder (or the folder chosen in
# the settings). Extra arguments replace the default device and codes:
#   scripts/push-scan.sh [DEVICE CODES]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release

device=${1:-sim}
codes=${2:-220100}   # 300 dpi, colour, A4, JPG, flatbed, one page
exec build/release/package/brelvin -PUSH_PARAM "$device" "$codes"
