#!/usr/bin/env bash
# The VPN commands through korvallin-cli, one process per command, against the real root program
# on wireguard-go, in the namespaces of tests/vpn_root/namespace_lib.sh, with the fake server on
# the first namespace's loopback and the probe host 10.99.0.1 reachable only through the tunnel.
# usage: cli_namespace.sh test|bench ROOT_PROGRAM INSTALLED_PATH CLI REPOSITORY_ROOT [RUNS]
set -euo pipefail
umask 077
mode=$1 root_program=$2 installed=$3 cli=$4 repo=$5 runs=${6:-1}

. "$repo/tests/vpn_root/namespace_lib.sh"
command -v node >/dev/null || skip "node is not installed"
enter_namespaces "$installed" "$0" "$@"

# --- inside the namespaces ---
prepare_namespace "$root_program" "$installed"
cd "$repo"
. scripts/devserver.sh
start_devserver "$work/server.log"
export KORVALLIN_SERVER_URL="$devserver_url" KORVALLIN_VPN_PROBE_HOSTS="10.99.0.1,10.99.0.1,10.99.0.1"

control() {
  node -e 'fetch(process.argv[1], { method: "POST", headers: { "Content-Type": "application/json" }, body: process.argv[2] })
    .then((r) => { if (!r.ok) process.exit(1); })' "$devserver_url/__control/$1" "$2"
}
get() { node -e 'const v = JSON.parse(process.argv[1]); console.log(JSON.stringify(v[process.argv[2]]));' "$1" "$2"; }
now_ms() { date +%s%3N; }

data="$work/data"
run() { "$cli" --data-dir "$data" "$@" 2>>"$work/events.log"; }

control seed '{"users":[{"username":"ann","password":"ann-secret"}]}'
run login '{"username":"ann","password":"ann-secret"}' >/dev/null || fail "sign-in"

# The computer's key as an earlier run left it: plain Base64, which the host reads and seals.
mkdir -p -m 700 "$data"
wg genkey >"$data/vpn_wg_private.key"
start_peer "$(wg pubkey <"$data/vpn_wg_private.key")"
control vpn/session "{\"answer\":{\"address\":\"10.99.0.2/32\",\"server_public_key\":\"$peer_public\",
  \"endpoint\":\"127.0.0.1:51820\",\"dns\":\"10.99.0.1\",\"allowed_ips\":\"0.0.0.0/0, ::/0\",\"region\":\"Germany\"}}"

# connect_and_disconnect: both answers checked, the network as before afterwards; sets connect_ms
# and disconnect_ms.
connect_and_disconnect() {
  local before answer started
  before=$(network_state)
  started=$(now_ms)
  answer=$(run vpn_connect) || fail "vpn_connect: $answer"
  connect_ms=$(($(now_ms) - started))
  [ "$(get "$answer" connected)" = true ] || fail "not connected: $answer"
  [ "$(get "$answer" address)" = '"10.99.0.2/32"' ] || fail "address: $answer"
  answer=$(run vpn_status) || fail "vpn_status: $answer"
  [ "$(get "$answer" connected)" = true ] || fail "status after connect: $answer"
  started=$(now_ms)
  answer=$(run vpn_disconnect) || fail "vpn_disconnect: $answer"
  disconnect_ms=$(($(now_ms) - started))
  [ "$(get "$answer" connected)" = false ] && [ "$(get "$answer" error)" = undefined ] || fail "disconnect: $answer"
  ip link show TARNIVElkos >/dev/null 2>&1 && fail "interface left"
  if [ "$before" != "$(network_state)" ]; then
    diff <(echo "$before") <(network_state) >&2 || true
    fail "rules, routes, firewall or resolver differ after vpn_disconnect"
  fi
}

connects=() disconnects=()
for _ in $(seq "$runs"); do
  connect_and_disconnect
  connects+=("$connect_ms") disconnects+=("$disconnect_ms")
done

if [ "$mode" = bench ]; then
  node -e '
    const [runs, connects, disconnects] = [process.argv[1], process.argv[2].split(" ").map(Number), process.argv[3].split(" ").map(Number)];
    const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
    console.log(`vpn commands through korvallin-cli over wireguard-go in namespaces, ${runs} runs (median / max, aim):`);
    console.log(`  vpn_connect:     ${median(connects)} / ${Math.max(...connects)} ms (3000 ms, the 900 ms pause included)`);
    console.log(`  vpn_disconnect:  ${median(disconnects)} / ${Math.max(...disconnects)} ms (2000 ms)`);
  ' "$runs" "${connects[*]}" "${disconnects[*]}"
  exit 0
fi

# No ping through the tunnel: the HTTP probe passes on the probe host's 404 and sees the tunnel's address.
ip netns exec peer nft add table inet korvallin_no_ping
ip netns exec peer nft add chain inet korvallin_no_ping input '{ type filter hook input priority 0; }'
ip netns exec peer nft add rule inet korvallin_no_ping input meta l4proto icmp drop
ip netns exec peer node -e '
  require("node:http").createServer((req, res) => {
    require("node:fs").appendFileSync(process.argv[1], req.socket.remoteAddress + " " + req.url + "\n");
    res.writeHead(404).end();
  }).listen(80, "10.99.0.1");' "$work/probe.log" &
for _ in $(seq 50); do ip netns exec peer ss -ltn | grep -q 10.99.0.1:80 && break; sleep 0.1; done
connect_and_disconnect
grep -q "^10.99.0.2 /cdn-cgi/trace$" "$work/probe.log" || fail "the probe host saw no HTTP probe from the tunnel: $(cat "$work/probe.log")"

# A peer that never answers: no handshake after about 12 s, everything rolled back.
before=$(network_state)
nft add table inet korvallin_no_udp
nft add chain inet korvallin_no_udp input '{ type filter hook input priority 0; }'
nft add rule inet korvallin_no_udp input udp dport 51820 drop
started=$(now_ms)
answer=$(run vpn_connect) || fail "vpn_connect: $answer"
elapsed=$(($(now_ms) - started))
nft delete table inet korvallin_no_udp
[[ $(get "$answer" error) == *"нет handshake"* ]] || fail "expected no handshake: $answer"
[ "$elapsed" -ge 12000 ] || fail "gave up after $elapsed ms"
ip link show TARNIVElkos >/dev/null 2>&1 && fail "interface left after the failed connect"
if [ "$before" != "$(network_state)" ]; then
  diff <(echo "$before") <(network_state) >&2 || true
  fail "rules, routes, firewall or resolver differ after the failed connect"
fi
echo "vpn commands passed: connect ${connects[*]} ms, disconnect ${disconnects[*]} ms, no handshake after $elapsed ms"
