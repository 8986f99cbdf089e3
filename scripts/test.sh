#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
cd build
# The suites mostly wait (on locks, time-outs, child processes), so twice as many run as
# there are processors.
ctest --output-on-failure -j "$(($(nproc) * 2))" --timeout 600
