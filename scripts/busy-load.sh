#!/usr/bin/env bash
# Runs a command beside busy loops, to check that tests hold on a busy machine: BUSY_LOOPS loops (default two per
# core) spin while the command runs, and stop with it however it ends. Prints the load and the wall time.
#   scripts/busy-load.sh make test
#   BUSY_LOOPS=28 scripts/busy-load.sh node --test tests/browser/desktop_outbox.test.js
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: [BUSY_LOOPS=n] $0 command [argument...]" >&2; exit 2; }
loops=${BUSY_LOOPS:-$(($(nproc) * 2))}

spinners=()
stop_spinners() {
  [ ${#spinners[@]} -eq 0 ] && return
  kill "${spinners[@]}" 2>/dev/null || true
  wait "${spinners[@]}" 2>/dev/null || true
}
trap stop_spinners EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

for ((i = 0; i < loops; i++)); do
  (while :; do :; done) &
  spinners+=($!)
done

started=$(date +%s)
status=0
"$@" || status=$?
echo "busy-load: $loops busy loops on $(nproc) cores, exit $status, $(($(date +%s) - started)) s: $*" >&2
exit "$status"
