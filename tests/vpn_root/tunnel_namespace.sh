#!/usr/bin/env bash
# The tunnel through korvallin-vpn-root on wireguard-go, inside the namespaces of namespace_lib.sh.
# usage: tunnel_namespace.sh test|bench ROOT_PROGRAM INSTALLED_PATH FLOW_PROGRAM [RUNS]
set -euo pipefail
umask 077
mode=$1 root_program=$2 installed=$3 flow=$4 runs=${5:-1}

. "$(dirname "$0")/namespace_lib.sh"
enter_namespaces "$installed" "$0" "$@"

# --- inside the namespaces ---
prepare_namespace "$root_program" "$installed"

# The root program refuses anyone but root, and a copy that others could replace.
refusal=$(setpriv --reuid=65534 --regid=65534 --clear-groups "$installed" handshakes 2>&1) && fail "ran unprivileged"
[[ $refusal == *"only root"* ]] || fail "unexpected refusal: $refusal"
mkdir -m 777 "$work/open" && install -m 755 "$root_program" "$work/open/root"
refusal=$("$work/open/root" handshakes 2>&1) && fail "ran from a folder anyone can write"
[[ $refusal == *"writable by others"* ]] || fail "unexpected refusal: $refusal"

data="$work/data"
start_peer "$("$flow" key "$data")"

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
