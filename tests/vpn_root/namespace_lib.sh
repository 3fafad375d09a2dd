# Sourced by the namespace tests of the VPN tunnel: network and mount namespaces of their own, the
# root program installed root-owned at its path, and a wireguard-go peer on the namespace's
# loopback whose interface sits in a second namespace "peer" holding 10.99.0.1. Nothing links to
# the machine's network; the machine's rules, routes, firewall and resolver are compared before
# and after. The caller sets `mode` (test or bench).

. "$(dirname "${BASH_SOURCE[0]}")/../user_folders.sh"

# A test says it was skipped (77); the benchmark run goes on with the other benchmarks.
skip() {
  echo "SKIPPED: $*"
  [ "$mode" = bench ] && exit 0
  exit 77
}

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

network_state() {
  ip rule
  ip route show table all
  nft list ruleset 2>/dev/null || true
  cat /etc/resolv.conf 2>/dev/null || true
  ip -o link show | sed 's/ state [A-Z]*//'
}

# enter_namespaces INSTALLED_PATH SCRIPT ARGS...: outside, checks what the test needs, runs the
# script again inside new namespaces and exits with its status; inside, returns.
enter_namespaces() {
  local installed=$1
  shift
  [ -n "${KORVALLIN_IN_NAMESPACE:-}" ] && return 0
  [ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
  for tool in unshare setpriv wireguard-go wg wg-quick nft ip ping; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  [ -d "$(dirname "$(dirname "$installed")")" ] || skip "no folder to hold $installed"
  [ -c /dev/net/tun ] || skip "no /dev/net/tun for wireguard-go"
  unshare --net --mount true 2>/dev/null || skip "this machine does not allow new namespaces"
  local before after status=0
  before=$(network_state)
  KORVALLIN_IN_NAMESPACE=1 unshare --net --mount -- "$@" || status=$?
  after=$(network_state)
  if [ "$before" != "$after" ]; then
    echo "FAILED: the machine's network changed" >&2
    diff <(echo "$before") <(echo "$after") >&2 || true
    exit 1
  fi
  exit $status
}

own_wireguard_go() {
  local ns pid
  ns=$(readlink /proc/$$/ns/net)
  for pid in $(pgrep -x wireguard-go || true); do
    [ "$(readlink "/proc/$pid/ns/net" 2>/dev/null)" = "$ns" ] && echo "$pid"
  done
  return 0
}

# Inside: a private /run with the work folder `work`, the resolver file, the root program at its
# installed path; loopback up and the namespace "peer". Stops what it started at exit.
prepare_namespace() {
  local root_program=$1 installed=$2
  mount --make-rprivate /
  mount -t tmpfs -o mode=755 tmpfs /run
  work=$(mktemp -d /run/korvallin-test.XXXXXX)
  peer_pid=
  trap stop_namespace_processes EXIT
  printf 'nameserver 192.0.2.53\nsearch example.test\n' >"$work/resolv.conf"
  mount --bind "$work/resolv.conf" /etc/resolv.conf
  mount -t tmpfs -o mode=755 tmpfs "$(dirname "$(dirname "$installed")")"
  mkdir -p "$(dirname "$installed")"
  install -m 755 -o root -g root "$root_program" "$installed"
  ip link set lo up
  ip netns add peer
  ip -n peer link set lo up
  # The application's files: keys sealed with a key file, never a keyring.
  scratch_user_folders "$work"
}

stop_namespace_processes() {
  [ -n "$peer_pid" ] && kill "$peer_pid" 2>/dev/null
  for pid in $(own_wireguard_go); do kill "$pid" 2>/dev/null || true; done
  for job in $(jobs -p); do kill "$job" 2>/dev/null || true; done
  wait 2>/dev/null || true
}

# start_peer CLIENT_PUBLIC_KEY: the peer listens on 127.0.0.1:51820; sets peer_public.
start_peer() {
  wg genkey >"$work/peer.key"
  peer_public=$(wg pubkey <"$work/peer.key")
  wireguard-go -f wgpeer >"$work/peer.log" 2>&1 &
  peer_pid=$!
  for _ in $(seq 100); do [ -S /run/wireguard/wgpeer.sock ] && break; sleep 0.05; done
  wg set wgpeer private-key "$work/peer.key" listen-port 51820 peer "$1" allowed-ips 10.99.0.2/32
  # The peer's tunnel side lives apart, so a ping to it really crosses the tunnel.
  ip link set wgpeer netns peer
  ip -n peer address add 10.99.0.1/24 dev wgpeer
  ip -n peer link set wgpeer up
}
