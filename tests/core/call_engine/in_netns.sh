#!/bin/sh
# Runs a command in a network namespace of its own, so ICE stays on this machine: loopback up and
# a veth pair holding 10.77.0.1 (libnice skips loopback addresses). Where no namespace can be
# made, the command runs as it is and its media tests skip: they run only with KORVALLIN_NETNS=own.
if [ "$(id -u)" -eq 0 ]; then map=""; else map="--map-root-user"; fi
if ! unshare --net $map true 2>/dev/null || ! command -v ip >/dev/null; then
  exec "$@"
fi
export KORVALLIN_NETNS=own
exec unshare --net $map sh -c '
  ip link set lo up &&
  ip link add kv0 type veth peer name kv1 &&
  ip addr add 10.77.0.1/24 dev kv0 &&
  ip link set kv0 up && ip link set kv1 up || exit 1
  exec "$@"' sh "$@"
