#!/usr/bin/env bash
# Runs every harness in BUILD/fuzz for SECONDS, NPROC at a time, from the seed corpus in
# tests/fuzz/corpus and what earlier runs found (kept in BUILD/fuzz-corpus, so each run looks further).
# A harness that crashes or breaks a promise fails the run; its input is printed.
#   scripts/run-fuzz.sh [BUILD] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build-fuzz}" && pwd)
seconds=${2:-60}
jobs=${NPROC:-$(nproc)}
# Crash reports name functions and lines (clang's own symbolizer; FUZZ_CLANG as in the Makefile).
symbolizer=/usr/lib/llvm-${FUZZ_CLANG:-19}/bin/llvm-symbolizer
[ -x "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$symbolizer}

run_one() {
  local name=$1 build=$2 seconds=$3 root=$4
  local found=$build/fuzz-corpus/$name crashes=$build/fuzz-crashes/$name log=$build/fuzz-logs/$name.log
  local corpora=("$found")
  [ -d "$root/tests/fuzz/corpus/$name" ] && corpora+=("$root/tests/fuzz/corpus/$name")
  mkdir -p "$found" "$crashes" "$(dirname "$log")"
  rm -f "$crashes"/*
  if "$build/fuzz/$name" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$crashes/" "${corpora[@]}" >"$log" 2>&1; then
    local runs added
    runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
    added=$(grep -m1 -o 'stat::new_units_added: *[0-9]*' "$log" | grep -o '[0-9]*$')
    echo "$name: $runs runs, $added new inputs, no crash"
    return 0
  fi
  echo "$name: FAILED (log: $log)"
  grep -A30 -m1 -E '^==[0-9]+==ERROR|runtime error|^broken:|deadly signal|timeout' "$log" | head -40 || tail -40 "$log"
  for input in "$crashes"/*; do
    [ -f "$input" ] || continue
    echo "input $input ($(stat -c %s "$input") bytes), base64: $(base64 -w0 "$input")"
    od -A d -c "$input" | head -20
  done
  return 1
}
export -f run_one

names=()
for harness in "$build"/fuzz/*; do
  [ -x "$harness" ] && names+=("$(basename "$harness")")
done
[ ${#names[@]} -gt 0 ] || { echo "no harness in $build/fuzz"; exit 1; }
echo "Fuzzing ${#names[@]} readers for ${seconds}s each, $jobs at a time"
printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$build" "$seconds" "$root"
