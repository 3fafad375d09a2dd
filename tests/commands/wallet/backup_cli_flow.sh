#!/usr/bin/env bash
# The headless runner against the demo fake server, two data directories signed in as the same
# account: the first creates a wallet and backs it up, the second restores it from the server.
# usage: backup_cli_flow.sh path/to/korvallin-cli repository-root
set -euo pipefail
cli=$1
cd "$2"

work=$(mktemp -d -t korvallin-wallet-backup-flow.XXXXXX)
. scripts/devserver.sh
start_devserver "$work/server.log" --demo
trap 'kill $devserver_pid 2>/dev/null; wait $devserver_pid 2>/dev/null; rm -rf "$work"' EXIT

. tests/user_folders.sh
scratch_user_folders "$work"
export KORVALLIN_SERVER_URL="$devserver_url"

# run DEVICE COMMAND [JSON]: the answer on stdout; a failed command ends the flow with its error.
run() {
  local device=$1
  shift
  if ! "$cli" --data-dir "$work/$device" "$@" 2>>"$work/events.log"; then
    echo "FAILED: $device $*" >&2
    exit 1
  fi
}

# in_one_run DEVICE NAME JSON [NAME JSON ...]: the commands one after the other in one host process
# (a wallet stays unlocked only in the process that unlocked it); the last answer on stdout.
in_one_run() {
  local device=$1
  shift
  node -e '
    const { spawn } = require("child_process");
    const fs = require("fs");
    const [cli, dir, log, ...steps] = process.argv.slice(1);
    const child = spawn(cli, ["--data-dir", dir, "--serve"], { stdio: ["pipe", "pipe", fs.openSync(log, "a")] });
    let out = "", at = 0;
    const send = () => child.stdin.write(JSON.stringify({ id: at, name: steps[at], args: JSON.parse(steps[at + 1]) }) + "\n");
    child.stdout.on("data", (d) => {
      out += d;
      const lines = out.split("\n");
      out = lines.pop();
      for (const line of lines.filter((l) => l.startsWith("{\"id\""))) {
        const a = JSON.parse(line);
        if (!a.ok) { console.error(steps[at], JSON.stringify(a.error)); process.exitCode = 1; child.stdin.end(); return; }
        at += 2;
        if (at < steps.length) { send(); continue; }
        console.log(JSON.stringify(a.value));
        child.stdin.end();
      }
    });
    send();
  ' "$cli" "$work/$device" "$work/events.log" "$@"
}

get() {
  node -e 'const v = JSON.parse(process.argv[1]); const out = eval(process.argv[2]); console.log(typeof out === "string" ? out : JSON.stringify(out));' "$1" "$2"
}

expect() {
  [ "$1" = "$2" ] || { echo "expected $2, got $1 ($3)" >&2; exit 1; }
}

password='код резерва 42'
for device in first second; do run $device login '{"username":"demo","password":"demo12345"}' >/dev/null; done

run first wallet_create '{"mode":"standard"}' >/dev/null
address=$(in_one_run first wallet_unlock '{}' wallet_get_address '{"network":"ton","coin":"ton"}')
first_id=$(run first wallet_device_id)
expect "$(run first wallet_backup_status)" '{"exists":false,"foreign":false}' "no backup yet"
expect "$(in_one_run first wallet_unlock '{}' wallet_backup_upload "{\"password\":\"$password\"}")" "null" "upload"
status=$(run first wallet_backup_status)
expect "$(get "$status" 'v.originDevice')" "$(get "$first_id" 'v')" "origin is the first device"
expect "$(get "$status" 'v.foreign')" "false" "not foreign where it was made"

expect "$(get "$(run second wallet_backup_status)" 'v.foreign')" "false" "no wallet on the second device"
expect "$(in_one_run second wallet_backup_restore "{\"password\":\"$password\"}" \
  wallet_get_address '{"network":"ton","coin":"ton"}')" "$address" "restored: the same wallet"
status=$(run second wallet_backup_status)
expect "$(get "$status" 'v.foreign')" "false" "restored here"
expect "$(get "$status" 'v.originDevice')" "$(get "$(run second wallet_device_id)" 'v')" "re-upload names the second device"
expect "$(get "$(run first wallet_backup_status)" 'v.foreign')" "true" "the first device now sees another origin"
echo "wallet backup flow passed"
