#!/usr/bin/env bash
# The headless runner answers the bridge's commands: a desktop record, and open_url handing the
# link to the recorder named xdg-open that comes first on PATH.
# usage: cli_mobile.sh path/to/korvallin-cli
set -euo pipefail
cli=$1

work=$(mktemp -d -t korvallin-cli-mobile.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/records"
cat >"$work/bin/xdg-open" <<REC
#!/bin/sh
printf '%s\n' "\$@" > "$work/records/.\$\$" && mv "$work/records/.\$\$" "$work/records/\$\$"
REC
chmod +x "$work/bin/xdg-open"

# No command here reaches the server: a closed loopback port stands in for it.
. "$(dirname "$0")/../../user_folders.sh"
scratch_user_folders "$work"
export PATH="$work/bin:$PATH" KORVALLIN_SERVER_URL="http://127.0.0.1:9"

expect() {
  [ "$1" = "$2" ] || { echo "expected $2, got $1" >&2; exit 1; }
}

expect "$("$cli" --data-dir "$work/data" get_device_diagnostics)" \
  '{"model":"desktop","manufacturer":"n/a","device":"n/a","android_version":"n/a","sdk_int":0,"webview_package":"","chrome_client":"","native_record_audio":true}'
expect "$("$cli" --data-dir "$work/data" open_url '{"url":"https://example.org/a b"}')" null

for _ in $(seq 200); do
  record=$(find "$work/records" -type f ! -name '.*' | head -n 1)
  [ -n "$record" ] && break
  sleep 0.05
done
[ -n "$record" ] || { echo "the opener was not started" >&2; exit 1; }
expect "$(cat "$record")" "https://example.org/a b"
echo "ok"
