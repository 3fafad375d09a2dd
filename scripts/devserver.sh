# Sourced by scripts that need the fake server. start_devserver LOG [ARGS...] starts it on a free
# loopback port and sets devserver_pid and devserver_url (its first line of output).
start_devserver() {
  local log=$1
  shift
  node tools/devserver/server.js --port 0 "$@" >"$log" 2>&1 &
  devserver_pid=$!
  devserver_url=""
  for _ in $(seq 100); do
    # The background shell may not have created the log yet.
    devserver_url=$(head -n 1 "$log" 2>/dev/null || true)
    [ -n "$devserver_url" ] && return 0
    kill -0 "$devserver_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the fake server did not start:" >&2
  cat "$log" >&2
  return 1
}
