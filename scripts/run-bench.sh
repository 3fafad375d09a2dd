#!/usr/bin/env bash
# Runs every benchmark binary of the build; each prints its own table.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
export KORVALLIN_BUILD_DIR="$PWD/$build"
find "$build/bench" -type f -executable -name '*_bench' | sort | while read -r bench; do
  echo "== $bench"
  "$bench"
done
for bench in bench/*/*.bench.mjs; do
  echo "== $bench"
  node "$bench"
done
