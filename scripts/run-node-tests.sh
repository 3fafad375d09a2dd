#!/usr/bin/env bash
# Node test suites: the fake server's own tests and the browser tests (Playwright driving Chromium).
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
export KORVALLIN_BUILD_DIR="$PWD/$build"
suites=()
for dir in tools/devserver/test tests/e2e tests/browser tests/scripts; do
  [ -d "$dir" ] && suites+=("$dir")
done
node --test --test-concurrency=4 "${suites[@]}"
