#!/usr/bin/env bash
# The headless runner against the fake server: the update check offers a signed stand-in
# installer, the runner downloads it into the per-user updates folder and starts it; the
# installer's marker file shows it ran. A copy changed after signing is refused and never runs.
# usage: update_cli_flow.sh path/to/korvallin-cli path/to/korvallin-sign path/to/test-installer release.seed repository-root
set -euo pipefail
cli=$1 sign=$2 program=$3 seed=$4
cd "$5"

work=$(mktemp -d -t korvallin-update-flow.XXXXXX)
. scripts/devserver.sh
start_devserver "$work/server.log"
trap 'kill $devserver_pid 2>/dev/null; wait $devserver_pid 2>/dev/null; rm -rf "$work"' EXIT

export KORVALLIN_SERVER_URL="$devserver_url" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" KORVALLIN_TEST_INSTALLER_MARKER="$work/installer-ran"
unset XDG_RUNTIME_DIR KORVALLIN_UPDATE_PUBLIC_KEY

run() {
  "$cli" --data-dir "$work/data" "$@" 2>>"$work/events.log"
}

get() {
  node -e 'const v = JSON.parse(process.argv[1]); const out = eval(process.argv[2]); console.log(typeof out === "string" ? out : JSON.stringify(out));' "$1" "$2"
}

expect() {
  [ "$1" = "$2" ] || { echo "expected $2, got $1 ($3)" >&2; exit 1; }
}

# offer FILE VERSION: the update check offers FILE as VERSION.
offer() {
  base64 -w0 "$1" | { printf '{"version":"%s","content_base64":"' "$2"; cat; printf '"}'; } |
    curl -fsS -o /dev/null -X POST -H 'Content-Type: application/json' --data-binary @- "$devserver_url/__control/installer"
}

installer="$work/korvallin-update.run"
cp "$program" "$installer"
truncate -s 1500000 "$installer"
"$sign" sign "$seed" "$installer"
offer "$installer" 9.9.1

check=$(run check_update)
expect "$(get "$check" 'v.available')" "true" "offered"
expect "$(get "$check" 'v.version')" "9.9.1" "version"
args=$(get "$check" '({url: v.url, expectedSize: v.size_bytes, packageVersion: v.version})')
downloaded=$(run download_update "$args")
path=$(get "$downloaded" 'v.path')
expect "$(dirname "$path")" "$work/cache/com.korvallin.app/updates" "into the updates folder"
cmp "$installer" "$path"
grep -q '"update-download-progress"' "$work/events.log" || { echo "no progress events" >&2; exit 1; }

# Changed after signing: downloaded, refused at install, never started.
tampered="$work/tampered.run"
cp "$installer" "$tampered"
printf 'X' | dd of="$tampered" bs=1 seek=100000 conv=notrunc status=none
offer "$tampered" 9.9.2
bad=$(run download_update "{\"url\":\"$(get "$(run check_update)" 'v.url')\",\"packageVersion\":\"9.9.2\"}")
if run install_update "{\"path\":\"$(get "$bad" 'v.path')\"}" >"$work/refused.json"; then
  echo "a tampered installer was started" >&2
  exit 1
fi
grep -q 'installer signature not valid' "$work/refused.json"
[ ! -e "$KORVALLIN_TEST_INSTALLER_MARKER" ] || { echo "the tampered installer ran" >&2; exit 1; }

expect "$(run install_update "{\"path\":\"$path\"}")" "null" "install"
for _ in $(seq 100); do [ -s "$KORVALLIN_TEST_INSTALLER_MARKER" ] && break; sleep 0.1; done
[ -s "$KORVALLIN_TEST_INSTALLER_MARKER" ] || { echo "the installer did not run" >&2; exit 1; }
kill "$(cat "$KORVALLIN_TEST_INSTALLER_MARKER")" 2>/dev/null || true
echo "update flow passed: $path"
