#!/usr/bin/env bash
# The headless runner against the fake server: the update check offers a signed stand-in
# installer, the runner downloads it into the per-user updates folder and starts it; the
# installer's marker file shows it ran. A copy changed after signing, an older installer
# offered as a newer one, an offer older than this version and a body far longer than announced
# are all refused, and nothing refused runs or stays on disk; a finished download leaves no other
# installer beside it.
# usage: update_cli_flow.sh path/to/korvallin-cli path/to/korvallin-sign path/to/test-installer release.seed repository-root
set -euo pipefail
cli=$1 sign=$2 program=$3 seed=$4
cd "$5"

work=$(mktemp -d -t korvallin-update-flow.XXXXXX)
. scripts/devserver.sh
start_devserver "$work/server.log"
trap 'kill $devserver_pid 2>/dev/null; wait $devserver_pid 2>/dev/null; rm -rf "$work"' EXIT

. tests/user_folders.sh
scratch_user_folders "$work"
export KORVALLIN_SERVER_URL="$devserver_url" KORVALLIN_TEST_INSTALLER_MARKER="$work/installer-ran"
unset KORVALLIN_UPDATE_PUBLIC_KEY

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

# signed FILE VERSION: the stand-in installer, padded and signed as VERSION.
signed() {
  cp "$program" "$1"
  truncate -s 1500000 "$1"
  "$sign" sign "$seed" "$2" "$1"
}

installer="$work/korvallin-update.run"
signed "$installer" 9.9.1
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

# refused NAME ARGS TEXT: the runner's command fails, and its answer holds TEXT.
refused() {
  if run "$1" "$2" >"$work/refused.json"; then
    echo "$1 $2 was not refused" >&2
    exit 1
  fi
  grep -q "$3" "$work/refused.json" || { echo "$1: no '$3' in $(cat "$work/refused.json")" >&2; exit 1; }
}

# fetch VERSION: downloads what the check offers as VERSION; prints the file's path.
fetch() {
  get "$(run download_update "{\"url\":\"$(get "$(run check_update)" 'v.url')\",\"packageVersion\":\"$1\"}")" 'v.path'
}

# Changed after signing: downloaded, refused at install, never started.
tampered="$work/tampered.run"
cp "$installer" "$tampered"
printf 'X' | dd of="$tampered" bs=1 seek=100000 conv=notrunc status=none
offer "$tampered" 9.9.2
refused install_update "{\"path\":\"$(fetch 9.9.2)\"}" 'installer signature not valid'
[ ! -e "$KORVALLIN_TEST_INSTALLER_MARKER" ] || { echo "the tampered installer ran" >&2; exit 1; }

# A rollback: an old signed installer offered as a new version downloads, but is refused.
old="$work/old.run"
signed "$old" 0.0.1
offer "$old" 9.9.3
rolled=$(fetch 9.9.3)
refused install_update "{\"path\":\"$rolled\",\"packageVersion\":\"9.9.3\"}" 'Версия установщика 0.0.1 не совпадает с предложенной 9.9.3'
refused install_update "{\"path\":\"$rolled\"}" 'Обновление 0.0.1 не новее установленной версии'
# An offer of an older version is not even fetched.
offer "$old" 0.0.1
refused download_update '{"url":"/uploads/installer/korvallin-update-0.0.1.run","packageVersion":"0.0.1"}' 'не новее установленной версии'
[ ! -e "$KORVALLIN_TEST_INSTALLER_MARKER" ] || { echo "an older installer ran" >&2; exit 1; }

# A server that announced 2 MB and sends 200 MB: the download stops near the announced size.
curl -fsS -o /dev/null -X POST -H 'Content-Type: application/json' \
  --data '{"version":"9.9.4","size":2000000,"served_size":200000000}' "$devserver_url/__control/installer"
refused download_update '{"url":"/uploads/installer/korvallin-update-9.9.4.run","expectedSize":2000000,"packageVersion":"9.9.4"}' \
  'чем объявил (2000000)'
sent=$(get "$(curl -fsS "$devserver_url/__control/installer")" 'String(v.sent_bytes)')
[ "$sent" -lt 20000000 ] || { echo "the server wrote $sent bytes before the download stopped" >&2; exit 1; }
[ ! -e "$work/cache/com.korvallin.app/updates/korvallin-update-9.9.4.run" ] || { echo "the long body stayed" >&2; exit 1; }
! ls -a "$work/cache/com.korvallin.app/updates" | grep -q '\.part$' || { echo "a part file stayed" >&2; exit 1; }

# Each finished download sweeps every other installer: the first one is gone, and fetched again.
[ ! -e "$path" ] || { echo "an installer no longer in use stayed" >&2; exit 1; }
offer "$installer" 9.9.1
path=$(fetch 9.9.1)
expect "$(ls "$work/cache/com.korvallin.app/updates" | grep -c '\.run$')" "1" "one installer left"
expect "$(run install_update "{\"path\":\"$path\",\"packageVersion\":\"9.9.1\"}")" "null" "install"
for _ in $(seq 100); do [ -s "$KORVALLIN_TEST_INSTALLER_MARKER" ] && break; sleep 0.1; done
[ -s "$KORVALLIN_TEST_INSTALLER_MARKER" ] || { echo "the installer did not run" >&2; exit 1; }
kill "$(cat "$KORVALLIN_TEST_INSTALLER_MARKER")" 2>/dev/null || true
echo "update flow passed: $path"
