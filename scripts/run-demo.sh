#!/usr/bin/env bash
# Starts the fake server with demo data on loopback and opens the application against it.
# Without a display, keeps the server running and prints the web-mode address instead.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."

log=$(mktemp -t korvallin-devserver.XXXXXX)
node tools/devserver/server.js --port 0 --demo --app-dir "$build/frontend-dist" >"$log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; rm -f "$log"' EXIT

url=""
for _ in $(seq 100); do
  url=$(head -n 1 "$log")
  [ -n "$url" ] && break
  kill -0 $server 2>/dev/null || { cat "$log"; exit 1; }
  sleep 0.1
done
[ -n "$url" ] || { echo "the fake server did not start"; cat "$log"; exit 1; }

echo "Fake server: $url"
tail -n +2 -f "$log" &
export KORVALLIN_SERVER_URL="$url"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$build/korvallin"
else
  echo "No display: open $url/app/ in a browser (web mode). Ctrl-C stops the server."
  wait $server
fi
