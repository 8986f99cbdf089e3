#!/usr/bin/env bash
# Configures and builds the sanitizer configuration into build-sanitized/: clang with
# AddressSanitizer and UndefinedBehaviorSanitizer (no recovery), instrumented for libFuzzer,
# with the fuzz targets and without the benchmarks.
# Usage: scripts/sanitized-build.sh [cmake target ...]   (default: everything)
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# -O1 with line tables only: quick to build, fast enough to run, and every report still
# names its source lines.
cmake -S . -B build-sanitized -G Ninja -DCMAKE_BUILD_TYPE=Sanitize \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DCMAKE_C_FLAGS="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" \
  -DNVQ_FUZZ=ON -DNVQ_BENCH=OFF -DNVQ_WERROR="${NVQ_WERROR:-OFF}" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build build-sanitized -j "$(nproc)" "${targets[@]}"
