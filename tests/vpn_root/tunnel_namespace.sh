#!/usr/bin/env bash
# The tunnel through korvallin-vpn-root on wireguard-go, inside network and mount namespaces of
# its own: a wireguard-go peer on the namespace's loopback whose interface sits in a second
# namespace with the probe address. Nothing links to the machine's network; the machine's
# rules, routes, firewall and resolver are compared before and after.
# usage: tunnel_namespace.sh test|bench ROOT_PROGRAM INSTALLED_PATH FLOW_PROGRAM [RUNS]
set -euo pipefail
umask 077
mode=$1 root_program=$2 installed=$3 flow=$4 runs=${5:-1}

# A test says it was skipped (77); the benchmark run goes on with the other benchmarks.
skip() {
  echo "SKIPPED: $*"
  [ "$mode" = bench ] && exit 0
  exit 77
}

network_state() {
  ip rule
  ip route show table all
  nft list ruleset 2>/dev/null || true
  cat /etc/resolv.conf 2>/dev/null || true
  ip -o link show | sed 's/ state [A-Z]*//'
}

if [ -z "${KORVALLIN_IN_NAMESPACE:-}" ]; then
  [ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
  for tool in unshare setpriv wireguard-go wg wg-quick nft ip ping; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  [ -d "$(dirname "$(dirname "$installed")")" ] || skip "no folder to hold $installed"
  [ -c /dev/net/tun ] || skip "no /dev/net/tun for wireguard-go"
  unshare --net --mount true 2>/dev/null || skip "this machine does not allow new namespaces"
  before=$(network_state)
  status=0
  KORVALLIN_IN_NAMESPACE=1 unshare --net --mount -- "$0" "$@" || status=$?
  after=$(network_state)
  if [ "$before" != "$after" ]; then
    echo "FAILED: the machine's network changed" >&2
    diff <(echo "$before") <(echo "$after") >&2 || true
    exit 1
  fi
  exit $status
fi

# --- inside the namespaces ---
mount --make-rprivate /
mount -t tmpfs -o mode=755 tmpfs /run
work=$(mktemp -d /run/korvallin-test.XXXXXX)
peer_pid=

own_wireguard_go() {
  local ns pid
  ns=$(readlink /proc/$$/ns/net)
  for pid in $(pgrep -x wireguard-go || true); do
    [ "$(readlink "/proc/$pid/ns/net" 2>/dev/null)" = "$ns" ] && echo "$pid"
  done
  return 0
}

cleanup() {
  [ -n "$peer_pid" ] && kill "$peer_pid" 2>/dev/null
  for pid in $(own_wireguard_go); do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The resolver file and the root program at its installed path, root-owned as installed.
printf 'nameserver 192.0.2.53\nsearch example.test\n' >"$work/resolv.conf"
mount --bind "$work/resolv.conf" /etc/resolv.conf
mount -t tmpfs -o mode=755 tmpfs "$(dirname "$(dirname "$installed")")"
mkdir -p "$(dirname "$installed")"
install -m 755 -o root -g root "$root_program" "$installed"

# The root program refuses anyone but root, and a copy that others could replace.
refusal=$(setpriv --reuid=65534 --regid=65534 --clear-groups "$installed" handshakes 2>&1) && fail "ran unprivileged"
[[ $refusal == *"only root"* ]] || fail "unexpected refusal: $refusal"
mkdir -m 777 "$work/open" && install -m 755 "$root_program" "$work/open/root"
refusal=$("$work/open/root" handshakes 2>&1) && fail "ran from a folder anyone can write"
[[ $refusal == *"writable by others"* ]] || fail "unexpected refusal: $refusal"

ip link set lo up
ip netns add peer
ip -n peer link set lo up

# The application's files: its key sealed with a key file, never a keyring.
export XDG_CONFIG_HOME="$work/config" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
data="$work/data"
client_public=$("$flow" key "$data")

wg genkey >"$work/peer.key"
peer_public=$(wg pubkey <"$work/peer.key")
wireguard-go -f wgpeer >"$work/peer.log" 2>&1 &
peer_pid=$!
for _ in $(seq 100); do [ -S /run/wireguard/wgpeer.sock ] && break; sleep 0.05; done
wg set wgpeer private-key "$work/peer.key" listen-port 51820 peer "$client_public" allowed-ips 10.99.0.2/32
# The peer's tunnel side lives apart, so a ping to it really crosses the tunnel.
ip link set wgpeer netns peer
ip -n peer address add 10.99.0.1/24 dev wgpeer
ip -n peer link set wgpeer up

cat >"$work/session.json" <<JSON
{"address":"10.99.0.2/32","server_public_key":"$peer_public","endpoint":"127.0.0.1:51820",
 "dns":"10.99.0.1","allowed_ips":"0.0.0.0/0, ::/0","persistent_keepalive":25}
JSON

get() { node -e 'const v = JSON.parse(process.argv[1]); console.log(JSON.stringify(v[process.argv[2]]));' "$1" "$2"; }

before=$(network_state)
reports=()
for run in $(seq "$runs"); do
  report=$("$flow" connect "$data" "$work/session.json" 10.99.0.1) || fail "flow $run"
  reports+=("$report")
  [ "$(get "$report" up_code)" = 0 ] || fail "tunnel not up: $report"
  [ "$(get "$report" running)" = true ] || fail "tunnel not running: $report"
  [ "$(get "$report" handshake)" = true ] || fail "no handshake: $report"
  [ "$(get "$report" ping)" = true ] || fail "peer did not answer: $report"
  [[ $(get "$report" resolver_during) == *"nameserver 10.99.0.1"* ]] || fail "resolver not set: $report"
  [ "$(get "$report" exists_after)" = false ] || fail "tunnel left: $report"
  ip link show TARNIVElkos >/dev/null 2>&1 && fail "interface left"
  after=$(network_state)
  if [ "$before" != "$after" ]; then
    diff <(echo "$before") <(echo "$after") >&2 || true
    fail "rules, routes, firewall or resolver differ after removal"
  fi
  [ -z "$(own_wireguard_go | grep -v "^$peer_pid\$" || true)" ] || fail "the tunnel's wireguard-go is still running"
done

if [ "$mode" = bench ]; then
  node -e '
    const runs = process.argv.slice(1).map((r) => JSON.parse(r));
    const median = (k) => { const v = runs.map((r) => r[k]).sort((a, b) => a - b); return v[Math.floor(v.length / 2)]; };
    const max = (k) => Math.max(...runs.map((r) => r[k]));
    console.log(`vpn tunnel over wireguard-go in namespaces, ${runs.length} runs (median / max, aim):`);
    console.log(`  tunnel up:                 ${median("up_ms")} / ${max("up_ms")} ms (1000 ms)`);
    console.log(`  first handshake after up:  ${median("handshake_ms")} / ${max("handshake_ms")} ms (1000 ms)`);
    console.log(`  removal:                   ${median("removal_ms")} / ${max("removal_ms")} ms (1000 ms)`);
  ' "${reports[@]}"
else
  echo "tunnel flow passed: ${reports[*]}"
fi
