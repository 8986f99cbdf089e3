#!/usr/bin/env bash
# The suite once more, built by clang with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-sanitized/ (any report fails its test), then every fuzz target for a short,
# fixed time on its seeds. CI runs this after scripts/test.sh.
# Usage: scripts/test-sanitized.sh   (NVQ_FUZZ_SECONDS: seconds per fuzz target, default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/sanitized-build.sh
# Reports go to files (their process still fails), so one from a program whose exit
# status a test does not look at (a daemon it stops, a child it starts) still fails the run.
# faketime is preloaded before the sanitizer runtime in whole-program tests; the order
# does not matter for what it replaces (the clock). The allocator must not read the clock:
# its first reading, before libfaketime has set itself up, makes libfaketime look up symbols,
# which allocates, inside the allocator's lock (the program hangs).
reports=$PWD/build-sanitized/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0:allocator_release_to_os_interval_ms=-1:log_path=$reports/asan
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan
status=0
# As in scripts/test.sh, twice as many suites as processors: they mostly wait.
(cd build-sanitized && ctest --output-on-failure -j "$(($(nproc) * 2))" --timeout 900) || status=1
if compgen -G "$reports/*" >/dev/null; then
  echo "test-sanitized: sanitizer reports:" >&2
  cat "$reports"/* >&2
  status=1
fi
((status == 0)) || exit 1
unset ASAN_OPTIONS UBSAN_OPTIONS
./scripts/fuzz.sh "${NVQ_FUZZ_SECONDS:-10}"
