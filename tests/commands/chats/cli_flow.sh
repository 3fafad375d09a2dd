#!/usr/bin/env bash
# The headless runner against the demo fake server: demo creates a group, bob joins it by
# invite, then demo sends, edits, reacts to, pins and deletes a message, each checked by its answer.
# usage: cli_flow.sh path/to/korvallin-cli repository-root
set -euo pipefail
cli=$1
cd "$2"

work=$(mktemp -d -t korvallin-chat-flow.XXXXXX)
. scripts/devserver.sh
start_devserver "$work/server.log" --demo
trap 'kill $devserver_pid 2>/dev/null; wait $devserver_pid 2>/dev/null; rm -rf "$work"' EXIT
url=$devserver_url

# Tokens are sealed with a key file in a private config directory; no desktop keyring is asked.
. tests/user_folders.sh
scratch_user_folders "$work"
export KORVALLIN_SERVER_URL="$url"

# run USER COMMAND [JSON]: the answer on stdout; a failed command ends the flow with its error.
run() {
  local user=$1
  shift
  if ! "$cli" --data-dir "$work/$user" "$@" 2>>"$work/events.log"; then
    echo "FAILED: $user $*" >&2
    exit 1
  fi
}

# get JSON EXPRESSION: evaluates the expression on the parsed value `v`.
get() {
  node -e 'const v = JSON.parse(process.argv[1]); const out = eval(process.argv[2]); console.log(typeof out === "string" ? out : JSON.stringify(out));' "$1" "$2"
}

expect() {
  [ "$1" = "$2" ] || { echo "expected $2, got $1 ($3)" >&2; exit 1; }
}

run demo login '{"username":"demo","password":"demo12345"}' >/dev/null
run bob login '{"username":"bob","password":"bob12345"}' >/dev/null

group=$(run demo create_group '{"title":"CLI group","username":"","description":"","avatarUrl":"","memberIds":[]}')
chat=$(get "$group" 'v.chat.id')
invite=$(run demo regenerate_chat_invite "{\"id\":\"$chat\",\"maxUses\":0,\"expiresIn\":0}")
run bob join_chat_by_invite "{\"token\":\"$(get "$invite" 'v.url')\"}" >/dev/null
members=$(run demo chat_members "{\"id\":\"$chat\"}")
expect "$(get "$members" 'v.members.map((m) => m.user.username).sort().join(",")')" "bob,demo" "member added"

sent=$(run demo send_message "{\"chatId\":\"$chat\",\"text\":\"Привет из CLI\"}")
message=$(get "$sent" 'v.id')
edited=$(run demo edit_message "{\"id\":\"$message\",\"text\":\"Привет, исправлено\"}")
expect "$(get "$edited" 'v.text')" "Привет, исправлено" "edit"
reacted=$(run demo set_message_reaction "{\"messageId\":\"$message\",\"emoji\":\"👍\"}")
expect "$(get "$reacted" 'v.reactions[0].count')" "1" "reaction"
pinned=$(run demo pin_message "{\"chatId\":\"$chat\",\"messageId\":\"$message\"}")
expect "$(get "$pinned" 'v.pins[0].message_id')" "$message" "pin"
expect "$(run demo delete_message "{\"id\":\"$message\"}")" "null" "delete"
history=$(run bob list_messages "{\"chatId\":\"$chat\"}")
expect "$(get "$history" 'v.messages.length')" "0" "history after delete"
echo "chat flow passed: group $chat, message $message"
