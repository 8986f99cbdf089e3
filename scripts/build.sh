#!/usr/bin/env bash
# Configures build/ and builds the given targets, or everything (programs in build/bin).
# Usage: scripts/build.sh [target ...]
# NVQ_WERROR=ON makes a compiler warning in the product's folders fail the build (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNVQ_WERROR="${NVQ_WERROR:-OFF}" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build build -j "$(nproc)" "${targets[@]}"
