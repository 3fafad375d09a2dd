#!/usr/bin/env bash
# The headless runner against the demo fake server: an upload comes back whole in the cache file
# that download_media names; the account commands answer; with the server stopped get_me and get_settings
# answer the copies kept from before.
# usage: cli_flow.sh path/to/korvallin-cli repository-root
set -euo pipefail
cli=$1
cd "$2"

work=$(mktemp -d -t korvallin-media-flow.XXXXXX)
. scripts/devserver.sh
start_devserver "$work/server.log" --demo
# The flow stops the server itself half-way.
trap 'kill $devserver_pid 2>/dev/null || true; wait $devserver_pid 2>/dev/null || true; rm -rf "$work"' EXIT
url=$devserver_url

. tests/user_folders.sh
scratch_user_folders "$work"
export KORVALLIN_SERVER_URL="$url"

run() {
  if ! "$cli" --data-dir "$work/demo" "$@" 2>>"$work/events.log"; then
    echo "FAILED: $1" >&2
    tail -c 2000 "$work/events.log" >&2
    exit 1
  fi
}

# serve_one NAME ARGS_FILE: a command whose arguments are too long for a command line, through
# --serve, whose input stays open until the answer is in (its end cancels what is in flight).
serve_one() {
  node -e '
    const { spawn } = require("child_process");
    const fs = require("fs");
    const [cli, dir, name, file, log] = process.argv.slice(1);
    const child = spawn(cli, ["--data-dir", dir, "--serve"], { stdio: ["pipe", "pipe", fs.openSync(log, "a")] });
    let out = "";
    child.stdout.on("data", (d) => {
      out += d;
      const line = out.split("\n").find((l) => l.startsWith("{\"id\""));
      if (!line) return;
      child.stdin.end();
      const a = JSON.parse(line);
      if (!a.ok) { console.error(JSON.stringify(a.error)); process.exitCode = 1; } else console.log(JSON.stringify(a.value));
    });
    child.stdin.write(JSON.stringify({ id: 1, name, args: JSON.parse(fs.readFileSync(file, "utf8")) }) + "\n");
  ' "$cli" "$work/demo" "$1" "$2" "$work/events.log"
}

get() {
  node -e 'const v = JSON.parse(process.argv[1]); const out = eval(process.argv[2]); console.log(typeof out === "string" ? out : JSON.stringify(out));' "$1" "$2"
}

expect() {
  [ "$1" = "$2" ] || { echo "expected $2, got $1 ($3)" >&2; exit 1; }
}

run login '{"username":"demo","password":"demo12345"}' >/dev/null

# 100 KB of every byte value, sent as the page sends it.
node -e 'const b = []; for (let i = 0; i < 100000; i++) b.push((i * 7 + (i >> 8)) & 255); console.log(JSON.stringify({bytes: b, filename: "noise.bin"}))' >"$work/upload.json"
uploaded=$(serve_one upload_file "$work/upload.json")
file_url=$(get "$uploaded" 'v.url')
downloaded=$(run download_media "{\"url\":\"$file_url\"}")
hash_of_bytes() {
  node -e 'const v = JSON.parse(require("fs").readFileSync(0, "utf8")); console.log(require("crypto").createHash("sha256").update(Buffer.from(v.bytes)).digest("hex"))'
}
sent_hash=$(hash_of_bytes <"$work/upload.json")
expect "$(sha256sum "$(get "$downloaded" v.path)" | cut -d" " -f1)" "$sent_hash" "downloaded file"
cached=$(run media_local_path "{\"url\":\"$file_url\"}")
expect "$(get "$cached" v)" "$(get "$downloaded" v.path)" "cache file"

me=$(run get_me)
expect "$(get "$me" 'v.username')" "demo" "get_me"
found=$(run search_users '{"username":"bo"}')
bob=$(get "$found" 'v.users.find((u) => u.username === "bob").id')
added=$(run add_contact '{"username":"bob"}')
expect "$(get "$added" 'v.user.username')" "bob" "add_contact"
blocked=$(run block_user "{\"userId\":\"$bob\",\"blockType\":\"shadow\"}")
expect "$(get "$blocked" 'v.block_type')" "shadow" "block_user"
settings=$(run update_settings '{"theme":"dark","messageColor":"blue","fontSize":"17"}')
expect "$(get "$settings" 'v.theme')" "dark" "update_settings"

kill "$devserver_pid"
wait "$devserver_pid" 2>/dev/null || true
expect "$(get "$(run get_me)" 'v.username')" "demo" "get_me offline"
expect "$(get "$(run get_settings)" 'v.theme')" "dark" "get_settings offline"
echo "media and account flow passed: $file_url"
