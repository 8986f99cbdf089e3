#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (scripts/sanitized-build.sh) and runs each for the
# given number of seconds (default 60) from its seed folders, as many at a time as there
# are processors. New inputs collect in build-sanitized/fuzz/corpus/NAME; a crash, a
# sanitizer report or an uncaught exception leaves its input in build-sanitized/fuzz/findings/
# and fails the run.
# Usage: scripts/fuzz.sh [seconds] [target ...]   (default: every target)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
./scripts/sanitized-build.sh nvq_fuzz_targets >/dev/null

fuzz=build-sanitized/fuzz
mkdir -p "$fuzz/findings"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Runs one target; its output goes to $fuzz/NAME.log.
run_target() {
  local name=$1
  shift
  mkdir -p "$fuzz/corpus/$name"
  # Seeds are read, never written: new inputs go to the corpus folder named first.
  "$fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$fuzz/findings/$name-" "$fuzz/corpus/$name" "$@" >"$fuzz/$name.log" 2>&1
}

names=()
declare -A pids=()
while IFS=$'\t' read -r -a entry; do
  name=${entry[0]}
  [[ -n "$name" ]] || continue
  if (($# > 0)) && [[ " $* " != *" $name "* ]]; then continue; fi
  while (($(jobs -rp | wc -l) >= $(nproc))); do wait -n || true; done
  echo "== fuzz $name (${seconds} s)"
  run_target "$name" "${entry[@]:1}" &
  pids[$name]=$!
  names+=("$name")
done <"$fuzz/targets.txt"

failed=()
for name in "${names[@]}"; do
  if wait "${pids[$name]}"; then
    echo "$name: $(grep -E '^stat::number_of_executed_units' "$fuzz/$name.log" | sed 's/.*: *//') inputs, no finding"
  else
    failed+=("$name")
    echo "== $name: finding"
    tail -n 60 "$fuzz/$name.log"
  fi
done

if ((${#failed[@]})); then
  echo "fuzz: findings in ${failed[*]} (inputs in $fuzz/findings/; replay: $fuzz/fuzz_NAME FILE)" >&2
  exit 1
fi
