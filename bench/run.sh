#!/usr/bin/env bash
# Builds the project and runs every benchmark, printing their figures.
# Usage: bench/run.sh [name ...]   (names without the _bench suffix; default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
names=("$@")
if ((${#names[@]} == 0)); then
  for f in build/bin/*_bench; do names+=("$(basename "${f%_bench}")"); done
fi
for name in "${names[@]}"; do
  echo "== ${name}"
  "build/bin/${name}_bench"
done
