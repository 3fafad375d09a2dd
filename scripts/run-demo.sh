#!/usr/bin/env bash
# Starts the fake server with demo data on loopback and opens the application against it.
# Without a display, keeps the server running and prints the web-mode address instead.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."

. scripts/devserver.sh
log=$(mktemp -t korvallin-devserver.XXXXXX)
start_devserver "$log" --demo --app-dir "$build/app/frontend-dist"
url=$devserver_url
echo "Fake server: $url"
tail -n +2 -f "$log" &
tail_pid=$!
trap 'kill $devserver_pid $tail_pid 2>/dev/null; rm -f "$log"' EXIT
export KORVALLIN_SERVER_URL="$url"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$build/korvallin"
else
  echo "No display: open $url/app/ in a browser (web mode). Ctrl-C stops the server."
  wait $devserver_pid
fi
