#!/usr/bin/env bash
# Starts the fake server with demo data on loopback and opens the application against it, with
# its data (profile, tokens, cache) in BUILD/demo, never in the user's own directories.
# Without a display, keeps the server running and prints the web-mode address instead.
set -euo pipefail
build=${1:-build}
shift || true
cd "$(dirname "$0")/.."
demo="$PWD/$build/demo"
mkdir -p "$demo/data" "$demo/config" "$demo/cache"
export XDG_DATA_HOME="$demo/data" XDG_CONFIG_HOME="$demo/config" XDG_CACHE_HOME="$demo/cache"

# A copy already runs: the application itself says so and brings its window forward.
if [ -d "${XDG_RUNTIME_DIR:-}" ]; then
  lock="$XDG_RUNTIME_DIR/com.korvallin.app/instance.lock"
else
  lock="$XDG_DATA_HOME/com.korvallin.app/instance/instance.lock"
fi
if [ -e "$lock" ] && ! flock -n "$lock" true; then
  exec "$build/korvallin" "$@"
fi

. scripts/devserver.sh

# The update check offers a stand-in installer (it leaves "installer-ran" in BUILD/demo), signed
# with the build tree's throw-away key as a version newer than any release, and padded to an
# installer's least size.
demo_installer_version=99.0.0
offer_demo_installer() {
  local build=$1 url=$2 demo=$3
  local program="$build/tests/commands/updates/korvallin_test_installer" sign="$build/src/sign/korvallin-sign"
  local seed="$build/update-key/release.seed" file="$demo/korvallin-update-demo.run"
  if [ ! -x "$program" ] || [ ! -x "$sign" ] || [ ! -f "$seed" ]; then
    echo "No demo installer (build korvallin_test_installer and korvallin-sign for one)."
    return 0
  fi
  cp "$program" "$file"
  truncate -s 1500000 "$file"
  "$sign" sign "$seed" "$demo_installer_version" "$file"
  base64 -w0 "$file" | { printf '{"version":"%s","content_base64":"' "$demo_installer_version"; cat; printf '"}'; } |
    curl -fsS -o /dev/null -X POST -H 'Content-Type: application/json' --data-binary @- "$url/__control/installer"
  export KORVALLIN_TEST_INSTALLER_MARKER="$demo/installer-ran"
  echo "Demo installer: /uploads/installer/korvallin-update-$demo_installer_version.run (check_update offers it)"
}
log=$(mktemp -t korvallin-devserver.XXXXXX)
# The demo's accounts, chats and sessions outlive the run, so the next `make run` opens signed in.
start_devserver "$log" --demo --app-dir "$build/app/frontend-dist" --state-file "$demo/devserver.state"
url=$devserver_url
echo "Fake server: $url"
tail -n +2 -f "$log" &
tail_pid=$!
trap 'kill $devserver_pid $tail_pid 2>/dev/null; rm -f "$log"' EXIT
export KORVALLIN_SERVER_URL="$url"
# The chain services' stand-ins in the same server; the keys are the demo's own, not real ones.
export KORVALLIN_TON_API_V2="$url/chains/ton/v2" KORVALLIN_TON_API_V3="$url/chains/ton/v3" \
  KORVALLIN_TON_API_KEY=demo-ton-key KORVALLIN_TONAPI_BASE="$url/chains/tonapi" KORVALLIN_TONAPI_KEY=demo-tonapi-key \
  KORVALLIN_TRON_API="$url/chains/tron" KORVALLIN_TRON_API_KEY=demo-tron-key
# The same settings for the headless runner while the demo runs: `. BUILD/demo/env`.
for name in XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME ${!KORVALLIN_*}; do
  printf "export %s='%s'\n" "$name" "${!name}"
done >"$demo/env"
offer_demo_installer "$build" "$url" "$demo"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$build/korvallin" "$@"
else
  echo "No display: open $url/app/ in a browser (web mode). Ctrl-C stops the server."
  wait $devserver_pid
fi
