#!/usr/bin/env bash
# Installs what is missing, checks the format and the layers, builds
# everything under AddressSanitizer and UndefinedBehaviorSanitizer with
# warnings as errors and runs every test;
# runs the threaded scan engine's tests under ThreadSanitizer as well; runs
# every fuzz target for a bounded time; then builds the Debian package and
# checks that it runs.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --tests

# One format, and folders that are layers: checked before anything is built.
bash scripts/check-format.sh
bash scripts/check-layers.sh

cmake --preset tsan
cmake --build --preset tsan --target brelvin_engine_tests brelvin_parallel_encoding_tests \
    brelvin_wsd_receiver_tests \
    brelvin_ui_tests
ctest --preset tsan -L "engine|threads" -j"$(nproc)"

cmake --preset asan
cmake --build --preset asan
ctest --preset asan -j"$(nproc)"

# Each parser of outside or stored input, 30 seconds of fuzzing each.
bash scripts/fuzz.sh 30

# The Debian package builds, resolves its dependencies and runs once unpacked.
bash scripts/package.sh
